#pragma once

class MainWindowController;

// The builder entries that stand in for the main storyboard: the view "MainWindow" (the main window
// with its title and minimum size) and the controller "MainViewController" (the window's content with
// the feature switcher holding one container per `featureItems` entry; a feature's container is the
// controller registered under the feature's name, an empty one until the feature registers it).
// Registering twice is harmless.
void registerMainStoryboard();

// The storyboard's initial controller: a MainWindowController whose window holds the content above.
MainWindowController* instantiateMainWindowController();
