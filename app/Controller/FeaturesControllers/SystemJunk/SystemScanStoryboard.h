#pragma once

// Registers the system junk feature's container under its sidebar name "Vantor Scan": a
// FeaturesTabViewController holding the Home, results and Done screens. Harmless twice.
void registerSystemScanStoryboard();
