#pragma once

#include "Controller/SuperControllers/SuperWindowController.h"

#include <QPointer>

#include <functional>

// The window of the full-disk-access guide: made on first use from the builder entries "FdaGuide"
// (the window) and "FDAViewController" (its content), then kept and reused for the rest of the
// process, so at most one guide exists. Main thread only.
class FDAWindowController : public SuperWindowController {
    Q_OBJECT
public:
    static constexpr const char* storyboardIdentifier = "FdaGuide";

    explicit FDAWindowController(QObject* parent = nullptr) : SuperWindowController(parent) {}

    // The one guide window controller, once made.
    static inline QPointer<FDAWindowController> controller;

    // Shows the guide, centred and in front, with `closeHandler` (replacing any earlier one) to run
    // when the user closes it; activates the application.
    static void showWindow(std::function<void()> closeHandler);

    void loadWindow() override;
    // Only the close button stays in the title bar.
    void windowDidLoad() override;

    // Registers the builder entries (harmless twice).
    static void registerStoryboard();
};
