/*
 * Registers the privacy page views and the "Privacy" container factory with the shared builder.
 * Each registerNib call guards itself, and the container is registered only if missing, so a
 * repeated call adds nothing.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacyStoryboard.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyDoingViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyDoneViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyHomeViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyTipsViewController.h"
#include "kit/Builder.h"

void registerPrivacyStoryboard() {
    PrivacyHomeViewController::registerNib();
    PrivacyTipsViewController::registerNib();
    PrivacyDoingViewController::registerNib();
    PrivacyDoneViewController::registerNib();
    auto& builder = kit::Builder::shared();
    if (builder.hasController(QStringLiteral("Privacy"))) {
        return;
    }
    // Each instantiation builds a fresh container with its children in order: Home (0), results
    // (1), done (2). The home controller's doingController index and its transitionView(0, 1) call
    // depend on this order.
    builder.registerController(QStringLiteral("Privacy"), [] {
        auto* container = new FeaturesTabViewController();
        container->addChildViewController(new PrivacyHomeViewController());
        container->addChildViewController(new PrivacyDoingViewController());
        container->addChildViewController(new PrivacyDoneViewController());
        return container;
    });
}
