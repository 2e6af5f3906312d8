#pragma once

#include <QPalette>

// Keeps the application palette (Fusion style) in step with the theme, so stock widgets and
// dialogs (message boxes, file choosers, menus) look like the screens drawn from the style table.
class ThemePalette {
public:
    ThemePalette() = delete;

    // The palette of the style table's light or dark entries. Selected text always contrasts with
    // the selection colour, and text with its background.
    static QPalette paletteFor(bool dark);

    // Switches to the Fusion style and follows the kit's appearance from now on. While the theme
    // follows the desktop and the desktop says nothing, the desktop's own palette is kept.
    // Main thread, once, after the application object exists.
    static void follow();
    static void apply();
};
