/*
 * Registers a factory under "Uninstaller" that builds a new container with the Home, results and
 * Done screens each time the entry is instantiated.
 */
#include "Controller/FeaturesControllers/Uninstaller/UninstallerStoryboard.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoingViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoneViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerHomeViewController.h"
#include "kit/Builder.h"

void registerUninstallerStoryboard() {
    auto& builder = kit::Builder::shared();
    if (builder.hasController(QStringLiteral("Uninstaller"))) {
        return;
    }
    builder.registerController(QStringLiteral("Uninstaller"), [] {
        auto* container = new FeaturesTabViewController();
        // Order matters: the Home screen finds the results screen at index 1 and slides from 0 to
        // 1.
        container->addChildViewController(new UninstallerHomeViewController());
        container->addChildViewController(new UninstallerDoingViewController());
        container->addChildViewController(new UninstallerDoneViewController());
        return container;
    });
}
