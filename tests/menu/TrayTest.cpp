/*
 * Tests for the tray program's AppDelegate over fixture /proc and /sys files, with a fake tray
 * icon factory and a recording URL opener installed for each test. launch builds the delegate,
 * replaces its quit action with a counter and finishes launching. Tests then click the fake icon,
 * move focus, post distributed notifications or activate user notifications, and check the
 * popover, its timers, the quit count, log lines and opened links.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

#include "../app/ScreenFixture.h"
#include "AppDelegate/AppDelegate.h"
#include "LogLines.h"
#include "Controller/SystemInfoMonitorViewController.h"
#include "MenuInfo.h"
#include "Util/DistributedNotification.h"
#include "kit/UrlOpener.h"

using menu::AppDelegate;
using menu::SystemInfoMonitorViewController;

namespace {

// A tray program over fixture /proc and /sys, a fake tray and a recording URL opener.
class Tray : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Nothing listens there: rows are refused at once, never sent off the machine.
        SystemInfoMonitorViewController::usageEndpointOverride = "http://127.0.0.1:9/parse";
        storeTheme(0);
        root_.write("proc/stat", "cpu  300 100 200 400 0 0 0 0\n");
        root_.write("proc/meminfo", "MemTotal: 16777216 kB\nMemFree: 1048576 kB\nActive: 524288 kB\nInactive: 0 kB\n");
        root_.write("sys/devices/system/cpu/online", "0-7\n");
    }
    std::unique_ptr<AppDelegate> launch() {
        auto delegate = std::make_unique<AppDelegate>(root_.path());
        // Set before launching so any quit, even during launch, only bumps the counter instead of
        // ending the test process.
        delegate->quitApplication = [this] { ++quits_; };
        delegate->applicationDidFinishLaunching();
        return delegate;
    }
    void TearDown() override {
        SystemInfoMonitorViewController::usageEndpointOverride.clear();
        ScreenFixture::TearDown();
    }
    // The icon most recently made by the fake factory.
    kit::FakeTrayIcon& icon() { return *trays_->made.back(); }

    testsupport::TempDir root_;
    std::shared_ptr<kit::FakeTrayIconFactory> trays_ = std::make_shared<kit::FakeTrayIconFactory>();
    // trays_ is declared before trayInstalled_, and opener_ before openerInstalled_, so each
    // object exists when its scoped service installs it.
    kit::ScopedService<kit::TrayIconFactory> trayInstalled_{trays_};
    std::shared_ptr<kit::RecordingUrlOpener> opener_ = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> openerInstalled_{opener_};
    int quits_ = 0;
};

}  // namespace

TEST_F(Tray, ClicksShowHideAndShowOneControllerWithOneTimerOnlyWhileShown) {
    auto delegate = launch();
    // Launching makes exactly one tray icon.
    ASSERT_EQ(trays_->made.size(), 1u);
    EXPECT_TRUE(icon().visible);
    EXPECT_FALSE(icon().image.isNull());

    icon().click();
    SystemInfoMonitorViewController* controller = delegate->contentController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(delegate->statusButtonPopover.isShown());
    ASSERT_TRUE(controller->timer);
    EXPECT_TRUE(controller->timer->isActive());
    // One timer in all, the refresh timer.
    EXPECT_EQ(controller->findChildren<QTimer*>().size(), 1);

    icon().click();
    EXPECT_FALSE(delegate->statusButtonPopover.isShown());
    pump();
    // Hiding stops every timer the controller owns.
    for (QTimer* timer : controller->findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive());

    icon().click();
    // Reopening reuses the same controller.
    EXPECT_EQ(delegate->contentController(), controller);
    EXPECT_TRUE(delegate->statusButtonPopover.isShown());
    pump();
    int active = 0;
    for (QTimer* timer : controller->findChildren<QTimer*>()) active += timer->isActive() ? 1 : 0;
    // Exactly one timer runs again after reopening.
    EXPECT_EQ(active, 1);
    EXPECT_EQ(quits_, 0);
}

TEST_F(Tray, FocusMovingToAnotherWindowClosesThePopoverOnce) {
    auto delegate = launch();
    icon().click();
    QWidget* frame = delegate->statusButtonPopover.frameView();
    ASSERT_NE(frame, nullptr);
    // Focus must first reach the popover frame for moving it away to mean anything.
    ASSERT_TRUE(pumpUntil([&] { return frame->isActiveWindow(); }));

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return !delegate->statusButtonPopover.isShown(); }));
    // The event monitor is removed as the popover closes.
    EXPECT_FALSE(delegate->eventMonitor->isInstalled());

    // The tray click that took the focus away arrives right after: it must not reopen.
    icon().click();
    EXPECT_FALSE(delegate->statusButtonPopover.isShown());
    // A later click opens it again.
    icon().click();
    EXPECT_TRUE(delegate->statusButtonPopover.isShown());
    delegate->closePopover();
}

TEST_F(Tray, NoTrayQuitsAfterTheWait) {
    // A fresh factory installed here replaces the fixture's for this test, so made holds only this
    // test's icon.
    trays_ = std::make_shared<kit::FakeTrayIconFactory>();
    kit::ScopedService<kit::TrayIconFactory> installed(trays_);
    // Built directly instead of through launch, so the tray can be marked unavailable before
    // launching.
    AppDelegate delegate(root_.path());
    static_cast<kit::FakeTrayIcon*>(delegate.statusItem.get())->available = false;
    // Shortens the wait for a tray to 50 ms.
    delegate.trayWait = std::chrono::milliseconds(50);
    delegate.quitApplication = [this] { ++quits_; };
    // Counts are taken first because the log is shared by all tests.
    const int launched = logLines("Helper program launched");
    const int terminated = logLines("Helper program terminated");
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(pumpUntil([&] { return quits_ == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return logLines("Helper program launched") == launched + 1; }));
    EXPECT_TRUE(pumpUntil([&] { return logLines("Helper program terminated") == terminated + 1; }));
    // Quitting hides the icon that was made.
    EXPECT_FALSE(trays_->made.back()->visible);
}

TEST_F(Tray, KillSignalFromTheMainApplicationQuits) {
    auto delegate = launch();
    const int terminated = logLines("Helper program terminated");
    const QString name = QStringLiteral("Kill ") + menu::menuBundleIdentifier();
    // The right name from the wrong sender is ignored.
    DistributedNotification::post(name, QStringLiteral("com.kelvra.Other"));
    // The right sender with a name that has one character more does not match.
    DistributedNotification::post(QStringLiteral("Kill com.kelvra.KelvraZadirorMenuX"), QLatin1String(menu::mainAppIdentifier));
    DistributedNotification::post(name, QLatin1String(menu::mainAppIdentifier));
    ASSERT_TRUE(pumpUntil([&] { return quits_ > 0; }));
    pump();
    // The extra pump confirms the matching notification quits exactly once.
    EXPECT_EQ(quits_, 1);
    EXPECT_TRUE(pumpUntil([&] { return logLines("Helper program terminated") == terminated + 1; }));
}

TEST_F(Tray, UninstallerHandOffOpensTheRemovedApplicationsOnlyForTheActionButton) {
    auto delegate = launch();
    // With nothing removed yet, button 2 still opens the link with an empty list.
    delegate->userNotificationCenterDidActivate(2);
    delegate->removedApp = {QStringLiteral("/opt/Old App.app"), QStringLiteral("/home/u/Tool")};
    // Button 1 clears the list without opening anything.
    delegate->userNotificationCenterDidActivate(1);
    EXPECT_TRUE(delegate->removedApp.isEmpty());
    delegate->removedApp = {QStringLiteral("/opt/Old App.app"), QStringLiteral("/home/u/Tool")};
    delegate->userNotificationCenterDidActivate(2);
    EXPECT_TRUE(delegate->removedApp.isEmpty());
    ASSERT_EQ(opener_->opened.size(), 2u);
    EXPECT_EQ(opener_->opened[0].toString(QUrl::FullyEncoded).toStdString(), "kelvra://run?uninstaller=");
    // The paths become file URLs joined and ended with '#'; encoded, the space is %20, the first
    // '#' starts the URL fragment and the last is escaped as %23.
    EXPECT_EQ(opener_->opened[1].toString(QUrl::FullyEncoded).toStdString(),
              "kelvra://run?uninstaller=file:///opt/Old%20App.app#file:///home/u/Tool%23");
}
