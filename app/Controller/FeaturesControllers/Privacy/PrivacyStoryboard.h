#pragma once

// Registers the builder entries of the privacy feature: "Privacy" (the feature's container: Home,
// results and done pages), "PrivacyTips" and the cells. Harmless twice.
void registerPrivacyStoryboard();
