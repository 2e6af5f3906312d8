#pragma once

#include "kit/WindowController.h"

// The one preferences window of the process. Made on the first showWindow() from the builder entry
// "PreferenceWindow" (the window and its content) and kept, with its window, until the process ends.
class PreferenceWindowController : public kit::WindowController {
    Q_OBJECT
public:
    explicit PreferenceWindowController(QObject* parent = nullptr) : kit::WindowController(parent) {}

    // Once set, never cleared.
    static inline PreferenceWindowController* mainController = nullptr;

    // Makes the controller on first use (nothing is shown when the builder's content is not the
    // preferences container), then shows its window in front, active and centred on its screen. A
    // Wayland compositor may place the window itself.
    static void showWindow();

    void loadWindow() override;
    void windowDidLoad() override;
};

// Registers the builder entries "PreferenceWindow": the view (the native-decorated top-level window)
// and the controller (the container with the tab controller and its four panes). Harmless twice.
void registerPreferenceStoryboard();
