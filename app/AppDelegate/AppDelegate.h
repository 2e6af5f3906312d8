#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class MainViewController;
class URLDelivery;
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

    // The delegate of the running application (the one that ran applicationWillFinishLaunching and
    // still exists); the main menu acts through it.
    static inline AppDelegate* current = nullptr;

    // The windows behind the main menu's Preferences and Feedback items (both set in
    // AppDelegate.cpp). Whoever builds such a window fills its slot where the slot is defined;
    // while a slot is empty its item is left out.
    static std::function<void()> preferenceWindow;
    static std::function<void()> feedbackWindow;

    // One item of the main menu: its shown title, translated when the list is made, and its action. An
    // item without an action is a separator.
    struct MenuItem {
        QString title;
        std::function<void()> action;
        QString shortcut;  // a key sequence in portable form, or empty
    };
    // Preferences and Feedback (when their windows exist), the four pages, the privacy policy and Quit;
    // every action goes through `current` when it is triggered and does nothing without one.
    static std::vector<MenuItem> mainMenuItems();

    AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;
    ~AppDelegate();

    // The main window is closing, so the application quits once it is gone: `isTerminating` from now.
    static void mainWindowWillClose();

    // Closing the last window quits the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Before the main window is built: blocks sent to the main dispatch queue run inside the Qt event
    // loop from now on (those sent earlier run on the first turn of the loop), and the application
    // palette follows the theme.
    void applicationWillFinishLaunching();
    // Once the main window exists: initService(), then the machine identifier goes to the log.
    void applicationDidFinishLaunching();
    // Creates the usage-session service (machine identifier, "KcrEvent") into `sessionService` and
    // starts its session; only when that answers true, queues `menuAppServiceTask` on the global
    // queue without waiting for it. Then settles the stored theme and the stored interface language.
    void initService();
    // The start-up check of the menu-bar application (MenuService::startUpCheck()): it may block its
    // worker for the pause before a relaunch; quitting never waits for it.
    static void menuAppService();
    // What initService() queues; tests put a recorder here, so no start-up of theirs registers a
    // login item or launches the tray.
    static inline std::function<void()> menuAppServiceTask = &AppDelegate::menuAppService;
    // Every way of quitting reaches this once (the last window closing and terminate() through the
    // application's aboutToQuit, SIGTERM and SIGINT through quitOnSignals()): the session's last
    // record is sent synchronously; later calls do nothing.
    void applicationShouldTerminate();
    // After the quit has been let through: stops the running scans and waits for their end (at most
    // `scanStopWait`), so no engine walk calls back while the process ends; then stops taking URLs
    // from later starts.
    void applicationWillTerminate();
    static inline std::chrono::milliseconds scanStopWait{5000};
    // Takes URLs from later starts of the program (see URLDelivery): each raises the main window and
    // goes to handleGetURLEvent(). False when another instance already takes them.
    bool listenForURLs();
    // A URL of the application's schemes ("kelvra", "tarnivox") among the program's arguments, as the
    // desktop passes it; empty when there is none.
    static QString urlArgument(const QStringList& arguments);
    // The direct object of a URL-open request: its query goes to the main view's router when the main
    // view has loaded. A missing or unparsable URL is ignored. Never activates the application.
    void handleGetURLEvent(const QString& directObject);
    // Asks the application to quit, which ends in applicationShouldTerminate().
    static void terminate();
    // Makes SIGTERM and SIGINT quit through the event loop instead of killing the process.
    static void quitOnSignals();

    // Main-menu actions: the usage event first, then the window of the filled slot (nothing when empty).
    void preferenceAction();
    void feedbackAction();
    // Main-menu actions: the usage event first, then the page whose address is the localized text of
    // its key; a text that is no URL is logged and opens nothing.
    void productPageAction();
    void homePageAction();
    void helpAction();
    void supportAction();
    // The privacy-policy alert: the first button opens the policy page and asks again, the second
    // closes it, the third quits.
    void showPrivacyPolicy();

private:
    void openPage(const char* event, const char* eventInfo, const char* key, const char* function,
                  const char* failure);

    std::unique_ptr<URLDelivery> urlDelivery_;
    bool terminated_ = false;
};
