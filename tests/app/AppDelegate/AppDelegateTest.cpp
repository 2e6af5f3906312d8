/*
 * Drives AppDelegate's launch, quit and menu actions against BundleFixture's temporary bundle.
 * MenuCheckGuard swaps the static menuAppServiceTask for a counter and restores the real one at
 * destruction, and each fixture's TearDown clears the static sessionService, so no session or tray
 * check leaks into the next test. SessionStartTest points the usage endpoint at a LoopbackServer
 * and reads event names out of the JSON bodies it received, which is how the tests see what was
 * reported and in what order.
 */
#include "AppDelegate/AppDelegate.h"

#include "../Util/BundleFixture.h"
#include "../Util/LoopbackServer.h"
#include "KelvraVersion.h"
#include "Service/ScanService/RootScanService/RootScanService.h"
#include "Service/SessionService.h"
#include "Util/PreferenceService.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "kit/AlertPresenter.h"
#include "kit/UrlOpener.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/MachineIdentifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// Runs the Qt event loop until `done` holds or five seconds pass.
bool spinUntil(const std::function<bool()>& done) {
    // Each pass handles events for at most 20 ms, so the queued blocks and log writes of the code
    // under test run while the test waits.
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checked again after the loop, so a condition met on the last pass still counts.
    return done();
}

// Reopens and reads the whole file on each call, so polling sees lines appended since the last
// read.
std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// No start-up of a test may register a login item or launch the tray: the menu-bar check queued
// after the session start only counts here.
class MenuCheckGuard {
public:
    MenuCheckGuard() {
        // The lambda holds its own share of the counter, so a check that runs after the guard is
        // gone still bumps a live counter.
        AppDelegate::menuAppServiceTask = [count = count_] { ++*count; };
    }
    // Restores the real menu-bar task so later tests see it again.
    ~MenuCheckGuard() { AppDelegate::menuAppServiceTask = &AppDelegate::menuAppService; }
    int checks() const { return count_->load(); }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

class AppDelegateTest : public BundleFixture {
protected:
    void TearDown() override {
        // sessionService is static and would otherwise survive into the next test; it is cleared
        // before the bundle is removed.
        AppDelegate::sessionService.reset();
        BundleFixture::TearDown();
    }
    MenuCheckGuard menuChecks_;
};

}  // namespace

// A block queued on the main queue before the launch must wait until the launch starts the pump
// and then run on the Qt main thread; one queued from a worker afterwards must land there too.
TEST_F(AppDelegateTest, StartUpRunsMainQueueBlocksInTheEventLoop) {
    std::atomic<QThread*> ranOn{nullptr};
    const auto post = [&] {
        platform::dispatch::mainQueue()->async([&] { ranOn = QThread::currentThread(); });
    };
    post();  // before the launch: waits for the pump
    AppDelegate().applicationWillFinishLaunching();
    ASSERT_TRUE(spinUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());

    // Cleared so the second wait sees only the worker's block.
    ranOn = nullptr;
    std::thread(post).join();  // from a worker, once running
    ASSERT_TRUE(spinUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

namespace {

// A scan driver whose engine walks on its own thread until the scan is stopped, as a real walk
// polls for the stop between items.
class WalkingDriver : public RootScanService {
public:
    // Set by the walk thread only after it saw the suspend, so the quit test can tell the walk
    // really ended.
    std::atomic<bool> walkEnded{false};

    ~WalkingDriver() override {
        stop();  // a walk the test left running would never end
        if (walk_.joinable()) walk_.join();
    }
    void initData() override {
        RootScanService::initData();
        // A single module, so one scan step starts exactly one walk.
        scanModules = {record_};
    }
    void scanNext() override {
        scanNextWith([this](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks, const auto&) {
            using kelvra::SuperScanService;
            SuperScanService::setScanStatus(record->finderID, SuperScanService::ScanState::start);
            // The walk polls isSuspended every millisecond and reports done with no results only
            // after the stop, so the scan stays running until something suspends it.
            walk_ = std::thread([this, id = record->finderID, callbacks] {
                while (!SuperScanService::isSuspended(id)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                walkEnded = true;
                callbacks.done({});
            });
        });
    }
    void done(const ScanResults& dict) override { recordDone(dict); }

private:
    kelvra::FeatureInformationPtr record_ = std::make_shared<kelvra::FeatureInformation>(
        912, 0, "", "record", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
    std::thread walk_;
};

}  // namespace

// The quit must stop the running scan, mark it interrupted and wait for its walk thread before
// applicationWillTerminate returns; the checks follow at once, with no event pumping.
TEST_F(AppDelegateTest, AQuitDuringAScanStopsItAndWaitsForItsEnd) {
    WalkingDriver driver;
    driver.start();
    ASSERT_TRUE(driver.isRunning());
    AppDelegate delegate;
    delegate.applicationShouldTerminate();
    delegate.applicationWillTerminate();
    EXPECT_FALSE(driver.isRunning()) << "the quit returned before the stopped scan ended";
    EXPECT_TRUE(driver.isInterrupt);
    EXPECT_TRUE(driver.walkEnded);
}

TEST_F(AppDelegateTest, FinishedLaunchStoresThemeAndLanguageAndLogsTheMachine) {
    // Taken before the launch so the stored language can be compared with the one derived without
    // a stored choice.
    const std::string derived = SwitchLanguageUtil::getCurrentLanguage();
    ASSERT_FALSE(PreferenceService::def().integer(SwitchThemeUtil::userThemeKey()));
    ASSERT_FALSE(SwitchLanguageUtil::userLanguage());

    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The launch stores a theme of 0 and the derived language as the user's choices.
    EXPECT_EQ(PreferenceService::def().integer(SwitchThemeUtil::userThemeKey()), 0);
    EXPECT_EQ(SwitchLanguageUtil::userLanguage(), derived);

    const auto log =
        temp_.path() / "data" / KELVRA_BUNDLE_ID / "Logs" / (std::string(KELVRA_BUNDLE_ID) + ".log");
    const std::string line =
        "applicationDidFinishLaunching(_:) - " + platform::foundation::MachineIdentifier::current() + "\n";
    // The log is written from another queue, so the test polls until the machine line appears.
    EXPECT_TRUE(spinUntil([&] { return contentOf(log).find(line) != std::string::npos; })) << contentOf(log);
}

namespace {

// The fixture bundle with a Setting.plist whose usage endpoint is a loopback server, and a session
// service that finds no other running copy.
class SessionStartTest : public BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        // Usage rows go to /parse on the loopback server, so none leaves the machine.
        PropertyList::Dictionary settings{{"parse_link", PropertyList(server_.base() + "/parse")},
                                          {"app_path", PropertyList("Kelvra Virezar.app")}};
        ASSERT_TRUE(
            PropertyList(settings).writeFile(resources() + "/Setting.plist", PropertyList::Format::Xml));
        // By default no running executable path is found, so the launch queues no menu-bar check;
        // a test reassigns it to change that.
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
    }
    void TearDown() override {
        AppDelegate::sessionService.reset();
        BundleFixture::TearDown();
    }
    MenuCheckGuard menuChecks_;
    std::vector<std::string> events() {
        std::vector<std::string> names;
        for (const auto& request : server_.requests()) {
            // Parsing without exceptions turns a body that is not JSON into a discarded value,
            // which is_object rejects, so such requests are skipped.
            const auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event")) names.push_back(row["event"]);
        }
        return names;
    }
    LoopbackServer server_;
};

}  // namespace

TEST_F(SessionStartTest, LaunchStartsTheSessionAndQuitEndsItOnce) {
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(AppDelegate::sessionService, nullptr);
    ASSERT_TRUE(server_.waitForRequests(1));
    EXPECT_EQ(events(), std::vector<std::string>{"Session:Start"});

    delegate.applicationShouldTerminate();
    // The second quit request must send no second end, and the events are read without waiting for
    // the server.
    delegate.applicationShouldTerminate();
    EXPECT_EQ(events(), (std::vector<std::string>{"Session:Start", "Session:End"}))
        << "the end is sent synchronously";
    EXPECT_EQ(menuChecks_.checks(), 0) << "a session whose start check failed leaves the tray alone";
}

TEST_F(SessionStartTest, OnlyASessionStartedFromTheApplicationsBundleQueuesTheMenuBarCheck) {
    app::SessionService::runningExecutablePath() = [] {
        return std::optional<std::string>("/opt/Kelvra Virezar.app/Contents/MacOS/Kelvra Virezar");
    };
    std::atomic<bool> onMainThread{true};
    const QThread* mainThread = QCoreApplication::instance()->thread();
    // Wraps the guard's counter to record which thread the check runs on before counting it.
    AppDelegate::menuAppServiceTask = [&, inner = AppDelegate::menuAppServiceTask] {
        onMainThread = QThread::currentThread() == mainThread;
        inner();
    };
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(spinUntil([&] { return menuChecks_.checks() == 1; }));
    EXPECT_FALSE(onMainThread.load()) << "the check runs on a worker of the global queue";
    ASSERT_TRUE(server_.waitForRequests(1));
    EXPECT_EQ(events(), std::vector<std::string>{"Session:Start"});
    // A second launch call in the same process starts no second session and no second check.
    delegate.applicationDidFinishLaunching();
    // Pumps for 300 ms so a second check, if one were queued, would have time to run.
    for (QDeadlineTimer settle(300); !settle.hasExpired();) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(menuChecks_.checks(), 1);
}

TEST_F(SessionStartTest, PageActionsRecordFirstThenOpenOnlyAddresses) {
    addLanguage("en",
                "\"productPage\" = \"https://pages.test/product\";\n\"helpPage\" = \"not an address\";\n");
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> guard(opener);
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The product address is opened; the help text is no address, so it is only logged, yet both
    // actions send their event first.
    delegate.productPageAction();
    delegate.helpAction();
    ASSERT_TRUE(server_.waitForRequests(3));
    EXPECT_EQ(events(),
              (std::vector<std::string>{"Session:Start", "WebPage:OpenProductPage", "WebPage:OpenHelpPage"}));
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], QUrl("https://pages.test/product"));
    const auto log =
        temp_.path() / "data" / KELVRA_BUNDLE_ID / "Logs" / (std::string(KELVRA_BUNDLE_ID) + ".log");
    EXPECT_TRUE(spinUntil([&] {
        return contentOf(log).find("helpAction(_:) - HelpPage link can not open: not an address") !=
               std::string::npos;
    })) << contentOf(log);
}

TEST_F(SessionStartTest, PrivacyPolicyAsksAgainAfterOpeningThePolicy) {
    addLanguage("en",
                "\"privacy_policy_privacy_link\" = \"https://pages.test/privacy\";\n"
                "\"privacy_policy_first_button\" = \"Read\";\n");
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> openerGuard(opener);
    auto alerts = std::make_shared<kit::ScriptedAlertPresenter>();
    kit::ScopedService<kit::AlertPresenter> alertGuard(alerts);
    // The first answer makes the delegate open the policy and ask again; the second ends the
    // prompt, hence two alerts and one opened link.
    alerts->enqueue(1000);
    alerts->enqueue(1001);
    AppDelegate().showPrivacyPolicy();
    ASSERT_EQ(alerts->shown().size(), 2u);
    EXPECT_EQ(alerts->shown()[0].buttons.value(0), "Read");
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], QUrl("https://pages.test/privacy"));
}
