#pragma once

// Registers the builder entry "Uninstaller": the feature's container holding its Home, results and
// Done screens. Registering twice is harmless.
void registerUninstallerStoryboard();
