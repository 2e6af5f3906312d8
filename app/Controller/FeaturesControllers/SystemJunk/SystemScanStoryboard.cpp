/*
 * Registers, under the feature's sidebar name, a factory that builds the tab container and its
 * three screens; if the name is already registered, it does nothing.
 */
#include "Controller/FeaturesControllers/SystemJunk/SystemScanStoryboard.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoingViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoneViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanViewController.h"
#include "Controller/OtherControllers/FDAWindowController.h"
#include "kit/Builder.h"

void registerSystemScanStoryboard() {
    kit::Builder& builder = kit::Builder::shared();
    const QString name = QStringLiteral("Vantor Scan");
    if (builder.hasController(name)) {
        return;
    }
    // Other code relies on the child order: Home is index 0, results 1 and Done 2, used by the
    // screens' lookups and transitions. Home's access guide passes `closed` on to the permission
    // window.
    builder.registerController(name, [] {
        auto* container = new FeaturesTabViewController();
        auto* home = new SystemScanViewController();
        home->showAccessGuide = [](std::function<void()> closed) {
            FDAWindowController::showWindow(std::move(closed));
        };
        container->addChildViewController(home);
        container->addChildViewController(new SystemScanDoingViewController());
        container->addChildViewController(new SystemScanDoneViewController());
        return container;
    });
}
