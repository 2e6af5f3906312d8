#pragma once

#include <QPointer>

#include <memory>

class MainViewController;
namespace app {
class SessionService;
struct SessionEvent;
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
    // True once the quit has begun (before the session's last record): windows that Qt closes or
    // hides from then on were closed by nobody.
    static inline bool isTerminating = false;

    // Records a usage event through `sessionService`; skipped while there is none.
    static void addEvent(const app::SessionEvent& event);

    // Closing the last window quits the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Before the main window is built: blocks sent to the main dispatch queue run inside the Qt event
    // loop from now on (those sent earlier run on the first turn of the loop), and the application
    // palette follows the theme.
    void applicationWillFinishLaunching();
    // Once the main window exists: initService(), then the machine identifier goes to the log.
    void applicationDidFinishLaunching();
    // Creates the usage-session service (machine identifier, "KcrEvent") into `sessionService` and
    // starts its session; then settles the stored theme and the stored interface language.
    void initService();
    // Every way of quitting reaches this once (the last window closing and terminate() through the
    // application's aboutToQuit, SIGTERM and SIGINT through quitOnSignals()): the session's last
    // record is sent synchronously; later calls do nothing.
    void applicationShouldTerminate();
    // Asks the application to quit, which ends in applicationShouldTerminate().
    static void terminate();
    // Makes SIGTERM and SIGINT quit through the event loop instead of killing the process.
    static void quitOnSignals();

    // Main-menu actions: the usage event first, then the page whose address is the localized text of
    // its key; a text that is no URL is logged and opens nothing.
    void productPageAction();
    void homePageAction();
    void helpAction();
    void supportAction();
    // The preferences: "Preference:Open", then the one preferences window in front.
    void preferenceAction();
    // The main menu's feedback item: records "Feedback:Open" from the title bar, then opens the
    // feedback window.
    void feedbackAction();
    // The privacy-policy alert: the first button opens the policy page and asks again, the second
    // closes it, the third quits.
    void showPrivacyPolicy();

private:
    void openPage(const char* event, const char* eventInfo, const char* key, const char* function,
                  const char* failure);

    bool terminated_ = false;
};
