/*
 * Registers, once per builder, the factory that makes the duplicate finder's container.
 */
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderStoryboard.h"

#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoingViewController.h"
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoneViewController.h"
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderHomeViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "kit/Builder.h"

void registerDuplicateFinderStoryboard() {
    kit::Builder& builder = kit::Builder::shared();
    const QString name = QStringLiteral("Duplicates Finder");
    if (builder.hasController(name)) return;
    // The order of the three children fixes indices 0, 1 and 2. The screens rely on those indices
    // when they fetch each other with childAt and slide with transitionView.
    builder.registerController(name, [] {
        auto* container = new FeaturesTabViewController();
        container->addChildViewController(new DuplicateFinderHomeViewController());
        container->addChildViewController(new DuplicateFinderDoingViewController());
        container->addChildViewController(new DuplicateFinderDoneViewController());
        return container;
    });
}
