#pragma once

// The builder entry of the feature's container, "Duplicates Finder": a FeaturesTabViewController
// holding the Home, review and Done screens at 0, 1 and 2. Registering twice is harmless.
void registerDuplicateFinderStoryboard();
