#pragma once

// The builder entries that stand in for the main storyboard: "MainWindow" makes the main window
// with its title and minimum size. Registering twice is harmless.
void registerMainStoryboard();
