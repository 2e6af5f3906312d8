/*
 * Assembles the Shredder tool. The builder entry makes a container holding one tab controller with
 * the Home, list and done screens, and the container's own view only wraps the tab controller's
 * view.
 */
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderViewController.h"

#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderHomeViewController.h"
#include "View/ShrederTableCellView.h"
#include "kit/Builder.h"

#include <QVBoxLayout>

namespace {

kit::ViewController* makeShredder() {
    auto* container = new ShredderViewController();
    auto* tabs = new FeaturesTabViewController();
    // The duration is read from the static when a container is made, so changing it affects only
    // containers made later.
    tabs->setTransitionDuration(ShredderViewController::transitionDurationMs);
    tabs->addChildViewController(new ShredderHomeViewController());
    tabs->addChildViewController(new ShredderDoingViewController());
    // The adding order fixes the indices 0, 1 and 2 that the screens use to find each other and to
    // slide between.
    tabs->addChildViewController(new ShredderDoneViewController());
    container->addChildViewController(tabs);
    return container;
}

}  // namespace

ShredderViewController::ShredderViewController(QObject* parent) : kit::ViewController(parent) {}

void ShredderViewController::registerController() {
    auto& builder = kit::Builder::shared();
    // The guard keeps repeated calls from registering the entry twice; the row layout's
    // registration runs on every call.
    if (!builder.hasController(QString::fromLatin1(identifier))) {
        builder.registerController(QString::fromLatin1(identifier), makeShredder);
    }
    ShrederTableCellView::registerLayout();
}

void ShredderViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(identifier));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    // Zero margins let the tab view fill the container; with no child, the root stays empty.
    if (!childViewControllers().empty()) layout->addWidget(childViewControllers().front()->view());
    setView(root);
}

void ShredderViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    // Refreshed on each show; it is null when the first child is not a FeaturesTabViewController.
    tabViewController = childViewControllers().empty()
                            ? nullptr
                            : qobject_cast<FeaturesTabViewController*>(childViewControllers().front());
}
