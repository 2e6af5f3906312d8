#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "AppDelegate/EventMonitor.h"
#include "Util/DistributedNotification.h"
#include "View/StatusButtonPopover.h"
#include "kit/TrayIcon.h"

namespace menu {

class SystemInfoMonitorViewController;

// The tray program: one tray icon whose click shows or hides the popover of live figures. Quits when
// the main application posts "Kill <tray id>" with its own id as object, or when no tray turns up at
// start. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `root` is where the popover reads /proc and /sys.
    explicit AppDelegate(std::filesystem::path root = "/", QObject* parent = nullptr);
    ~AppDelegate() override;

    StatusButtonPopover statusButtonPopover;
    std::unique_ptr<EventMonitor> eventMonitor;
    QStringList removedApp;  // paths of removed applications for the uninstaller hand-off
    std::unique_ptr<kit::TrayIcon> statusItem;

    // How long launch waits for a tray host (one may come up after an autostarted program).
    std::chrono::milliseconds trayWait{10000};
    // Ends the program (tests record it instead).
    std::function<void()> quitApplication = [] { QCoreApplication::quit(); };
    // A show this soon after a focus-loss close is the same click that took the focus away.
    std::chrono::milliseconds reopenGuard{400};

    virtual void applicationDidFinishLaunching();
    virtual void addNotificationObserver();
    virtual void terminate();
    virtual void toggleDisplayView();
    virtual void showPopover();
    virtual void closePopover();
    // The action of a posted notice; 2 is its action button.
    virtual void userNotificationCenterDidActivate(int activationType);

    SystemInfoMonitorViewController* contentController() const;

private:
    void finishLaunching();
    void quitWithoutTray();

    std::filesystem::path root_;
    std::unique_ptr<DistributedNotification::Observer> killObserver_;
    std::unique_ptr<SystemInfoMonitorViewController> content_;
    QTimer trayPoll_;
    QElapsedTimer trayWaited_;
    QElapsedTimer sinceFocusClose_;
};

}  // namespace menu
