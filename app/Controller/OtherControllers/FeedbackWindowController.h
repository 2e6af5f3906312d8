#pragma once

#include "Controller/SuperControllers/SuperWindowController.h"

#include <QPointer>

// The one feedback window of the process: made through the builder entry "FeedbackWindow" on first
// use and kept, with its form, for every later opening. Main thread only.
class FeedbackWindowController : public SuperWindowController {
    Q_OBJECT
public:
    static constexpr const char* sceneIdentifier = "FeedbackWindow";

    explicit FeedbackWindowController(QObject* parent = nullptr) : SuperWindowController(parent) {}

    // Set when the first controller's window loads; never cleared.
    static inline QPointer<FeedbackWindowController> windowController;

    // Makes the window on first use, brings it to the front centred on its screen (also when the
    // user moved it) and activates it. The openers record "Feedback:Open" themselves.
    static void showWindow();

    // The scene's entries: the view "FeedbackWindow" (the window) and the controller "FeedbackWindow"
    // (the form). Registering twice is harmless.
    static void registerScene();

    void loadWindow() override;
    void windowDidLoad() override;
};
