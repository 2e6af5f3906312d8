#pragma once

#include <QPointer>

#include <memory>

class MainViewController;
namespace app {
class SessionService;
}

// What exists once per process and outside any screen of the window application: the start-up
// steps the host runs around the creation of the main window. Every call runs on the GUI thread,
// after the QApplication exists.
class AppDelegate {
public:
    // The main window content (set when its view loads, never cleared) and the one usage-session
    // service (set at start-up); screens skip their usage event while the second is empty.
    static inline QPointer<MainViewController> controller;
    static inline std::shared_ptr<app::SessionService> sessionService;

    // Closing the last window quits the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Before the main window is built: blocks sent to the main dispatch queue run inside the Qt event
    // loop from now on (those sent earlier run on the first turn of the loop), and the application
    // palette follows the theme.
    void applicationWillFinishLaunching();
    // Once the main window exists: initService(), then the machine identifier goes to the log.
    void applicationDidFinishLaunching();
    // Settles the stored theme, then the stored interface language.
    void initService();
};
