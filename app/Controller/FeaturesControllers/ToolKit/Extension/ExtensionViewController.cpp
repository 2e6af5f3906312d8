/*
 * Builds and registers the extensions tool: a container whose one child is a tab container holding
 * the Home and review screens, with the tab view filling the container.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionHomeViewController.h"
#include "kit/Builder.h"

#include <QVBoxLayout>

ExtensionViewController::ExtensionViewController(QObject* parent) : kit::ViewController(parent) {}

void ExtensionViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    // Read again on each appearance; null when there are no children or the first one is not a tab
    // container.
    tabViewController = childViewControllers().empty()
                            ? nullptr
                            : qobject_cast<FeaturesTabViewController*>(childViewControllers().front());
}

ExtensionViewController* ExtensionViewController::instantiate() {
    auto* container = new ExtensionViewController();
    auto* tabs = new FeaturesTabViewController();
    // The order of adding sets the tab indexes: Home is 0 and review is 1.
    tabs->addChildViewController(new ExtensionHomeViewController());
    tabs->addChildViewController(new ExtensionDoingViewController());
    container->addChildViewController(tabs);
    QWidget* root = container->view();
    root->resize(780, 520);
    auto* layout = new QVBoxLayout(root);
    // Zero margins so the tab view fills the whole 780 × 520 root.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs->view());
    return container;
}

void ExtensionViewController::registerScene() {
    // The check keeps a second call from registering the factory again.
    if (!kit::Builder::shared().hasController(QString::fromLatin1(sceneIdentifier))) {
        kit::Builder::shared().registerController(QString::fromLatin1(sceneIdentifier), [] { return instantiate(); });
    }
}
