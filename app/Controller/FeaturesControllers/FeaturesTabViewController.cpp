/*
 * Forwards transitionView() to the tab controller's transition().
 */
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"

void FeaturesTabViewController::transitionView(int from, int to, std::function<void(int)> complete) {
    transition(from, to, std::move(complete));
}
