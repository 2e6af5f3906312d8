/*
 * Runs the tray helper's life. applicationDidFinishLaunching() installs the kill observer and a
 * focus-loss monitor. It then either sets up the tray icon at once or polls every 100 ms until a
 * tray appears or trayWait runs out. A click on the icon toggles the popover: showing it makes the
 * content controller on first use and starts the monitor, and closing it stops the monitor. A
 * close caused by focus loss is timed, so the same click cannot reopen the popover.
 */
#include "AppDelegate/AppDelegate.h"

#include <QCoreApplication>
#include <QUrl>

#include "Controller/SystemInfoMonitorViewController.h"
#include "MenuInfo.h"
#include "Util/LogService.h"
#include "kit/Image.h"
#include "kit/UrlOpener.h"

namespace menu {

AppDelegate::AppDelegate(std::filesystem::path root, QObject* parent)
    : QObject(parent), statusItem(kit::TrayIcon::make()), root_(std::move(root)) {}

AppDelegate::~AppDelegate() {
    // The monitor is dropped first, so its filter is already removed when the popover closes
    // below.
    eventMonitor.reset();
    statusButtonPopover.close();
}

SystemInfoMonitorViewController* AppDelegate::contentController() const { return content_.get(); }

void AppDelegate::applicationDidFinishLaunching() {
    addNotificationObserver();
    eventMonitor = std::make_unique<EventMonitor>(
        [this] { return statusButtonPopover.frameView(); },
        [self = QPointer<AppDelegate>(this)] {
            // The QPointer lets a late deactivation do nothing once the delegate is gone. An
            // already hidden popover is left alone too.
            if (!self || !self->statusButtonPopover.isShown()) return;
            // Stamped before closing; showPopover() compares against it to ignore the reopen that
            // the same click would trigger.
            self->sinceFocusClose_.start();
            self->closePopover();
        });

    if (statusItem && statusItem->isAvailable()) {
        finishLaunching();
        return;
    }
    trayWaited_.start();
    trayPoll_.setInterval(std::chrono::milliseconds(100));
    // With trayWait at 10000 ms, the program gives up after about 100 polls without a tray and
    // quits.
    connect(&trayPoll_, &QTimer::timeout, this, [this] {
        if (statusItem && statusItem->isAvailable()) {
            trayPoll_.stop();
            finishLaunching();
        } else if (trayWaited_.elapsed() >= trayWait.count()) {
            trayPoll_.stop();
            quitWithoutTray();
        }
    });
    trayPoll_.start();
}

void AppDelegate::quitWithoutTray() {
    LOG_INFO("Helper program launched");
    terminate();
}

void AppDelegate::finishLaunching() {
    statusItem->setImage(kit::Image::named(QStringLiteral("HelperLogo")));
    statusItem->setToolTip(QLatin1String(mainAppName));
    // The handler holds a raw this; it is stored in statusItem, which this delegate owns.
    statusItem->onActivated = [this] { toggleDisplayView(); };
    statusItem->setVisible(true);
}

void AppDelegate::addNotificationObserver() {
    // Repeated calls keep the single observer made first.
    if (killObserver_) return;
    killObserver_ = std::make_unique<DistributedNotification::Observer>(
        QStringLiteral("Kill ") + menuBundleIdentifier(), QLatin1String(mainAppIdentifier),
        [this](const QString&) { terminate(); });
}

void AppDelegate::terminate() {
    LOG_INFO("Helper program terminated");
    if (quitApplication) quitApplication();
}

void AppDelegate::toggleDisplayView() {
    if (statusButtonPopover.isShown()) {
        closePopover();
    } else {
        showPopover();
    }
}

void AppDelegate::showPopover() {
    // With reopenGuard at 400 ms, a show 150 ms after a focus-loss close is ignored and the stamp
    // cleared, so the next click opens normally.
    if (sinceFocusClose_.isValid() && sinceFocusClose_.elapsed() < reopenGuard.count()) {
        sinceFocusClose_.invalidate();
        return;
    }
    statusButtonPopover.setBehavior(kit::PopoverBehavior::ApplicationDefined);
    // The controller is made once, on first show, and reused afterwards; content_ owns it.
    if (!statusButtonPopover.contentViewController()) {
        content_ = std::make_unique<SystemInfoMonitorViewController>(
            QString::fromLatin1(SystemInfoMonitorViewController::nibIdentifier), root_);
        statusButtonPopover.setContentViewController(content_.get());
    }
    // Without a tray icon, an empty rectangle is passed as the anchor.
    statusButtonPopover.display(statusItem ? statusItem->geometry() : QRect());
    if (QWidget* frame = statusButtonPopover.frameView()) {
        frame->raise();
        frame->activateWindow();
    }
    // Started after display(), because start() asks for the frame window at that moment.
    if (eventMonitor) eventMonitor->start();
}

void AppDelegate::closePopover() {
    statusButtonPopover.close();
    if (eventMonitor) eventMonitor->stop();
}

void AppDelegate::userNotificationCenterDidActivate(int activationType) {
    if (activationType == 2) {
        QString list;
        for (const QString& path : removedApp) list += QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QLatin1Char('#');
        const QUrl url(QStringLiteral("kelvra://run?uninstaller=") + list);
        if (url.isValid()) kit::UrlOpener::shared().open(url);
    }
    // Emptied whatever the action, so a notice activated any other way drops the list.
    removedApp.clear();
    removedApp.squeeze();
}

}  // namespace menu
