/*
 * Builds the similar-image tool as a container controller whose only child is a tab controller
 * holding the Home, review and Done screens at tabs 0, 1 and 2. It registers a builder factory
 * that makes a fresh container on each call. Each time the view is about to appear, the container
 * looks up its tab controller again.
 */
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageHomeViewController.h"
#include "Controller/OtherControllers/FDAWindowController.h"
#include "kit/Builder.h"

#include <QVBoxLayout>

SimilarImageViewController::SimilarImageViewController(QObject* parent) : kit::ViewController(parent) {}

void SimilarImageViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    // Becomes null when there is no child, or when the first child is not a
    // FeaturesTabViewController.
    tabViewController = childViewControllers().empty()
                            ? nullptr
                            : qobject_cast<FeaturesTabViewController*>(childViewControllers().front());
}

SimilarImageViewController* SimilarImageViewController::instantiate() {
    auto* container = new SimilarImageViewController();
    auto* tabs = new FeaturesTabViewController();
    tabs->setTransitionDuration(transitionDurationMs);
    auto* home = new SimilarImageHomeViewController();
    // Home's access guide opens the FDA window and passes on the callback it is given for when
    // that window closes.
    home->showAccessGuide = [](std::function<void()> closed) { FDAWindowController::showWindow(std::move(closed)); };
    tabs->addChildViewController(home);
    // The order of these additions sets the tab indexes, so Doing is tab 1 and Done is tab 2.
    tabs->addChildViewController(new SimilarImageDoingViewController());
    tabs->addChildViewController(new SimilarImageDoneViewController());
    container->addChildViewController(tabs);
    QWidget* root = container->view();
    root->setObjectName(QString::fromLatin1(identifier));
    // The root view is 780 by 520. The tab controller's view fills it edge to edge because the
    // margins are zero.
    root->resize(780, 520);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs->view());
    return container;
}

void SimilarImageViewController::registerController() {
    auto& builder = kit::Builder::shared();
    // The check keeps a second call from replacing the factory that is already registered.
    if (!builder.hasController(QString::fromLatin1(identifier))) {
        builder.registerController(QString::fromLatin1(identifier), [] { return instantiate(); });
    }
}
