/*
 * Tests QVPrivacyScanService with its engineEntry swapped for a scripted engine. The scripted
 * engine writes chosen categories into the feature record on a detached thread and then completes.
 * script sets what gets written, and hold_, when set, blocks that thread first so a test can keep
 * a run in progress. The tests check which categories become models and their sizes, the order and
 * thread of delegate calls, and restarts refused while running or while results are busy. They
 * also check which running applications count as browsers.
 */
#include "Service/ScanService/QVPrivacyScanService.h"

#include "KelvraVersion.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FileInformation.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <any>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Makes a node with `records` children; the tests expect a browser category's size to be the sum
// of these counts over its nodes, e.g. {2, 0, 5} gives 7.
kelvra::FileInformationPtr node(std::size_t records) {
    std::vector<kelvra::FileInformationPtr> children;
    for (std::size_t i = 0; i < records; ++i) {
        children.push_back(std::make_shared<kelvra::FileInformation>(
            0, 0, 0, "r", "", 0, kelvra::Date{}, platform::foundation::URL(), "", true, false, std::any(),
            std::vector<kelvra::FileInformationPtr>{}, nullptr, 3, 0, nullptr));
    }
    return std::make_shared<kelvra::FileInformation>(0, 0, 0, "kind", "", 0, kelvra::Date{},
                                                     platform::foundation::URL(), "", true, false, std::any(),
                                                     std::move(children), nullptr, 3, 0, nullptr);
}

// One node per entry of `kinds`; the -1 passed here is the size the test expects to find untouched
// on a category the driver does not treat as a browser.
kelvra::CategoryInformationPtr category(const std::string& title, const std::vector<std::size_t>& kinds) {
    std::vector<kelvra::FileInformationPtr> nodes;
    for (const std::size_t records : kinds) nodes.push_back(node(records));
    return std::make_shared<kelvra::CategoryInformation>(
        0, 0, title, "", -1, "", static_cast<std::int64_t>(kelvra::CategoryInfomationKind::Privacy),
        std::vector<platform::foundation::URL>{}, std::move(nodes), nullptr, std::any(), 0, false);
}

// Turns each delegate call into a string, with percents printed by std::to_string, so the test can
// compare the exact sequence.
struct Recorder : ScanServiceProtocol {
    std::vector<std::string> calls;
    bool offMain = false;
    void note(const std::string& call) {
        // Sticky: one call off the main thread is enough to fail the check.
        if (!platform::dispatch::isMainThread()) offMain = true;
        calls.push_back(call);
    }
    void beforeScan() override { note("before"); }
    void showPercent(double percent) override { note("percent " + std::to_string(percent)); }
    void scanDone(bool interrupted) override { note(interrupted ? "done interrupted" : "done"); }
};

class PrivacyScanDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        driver_.setScanDelegate(&recorder_);
    }
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    // An engine that, from another thread, fills the record with `categories` and completes.
    void script(std::function<std::vector<kelvra::CategoryInformationPtr>()> categories) {
        // Counts the call and returns at once, leaving the work to a detached thread. The driver
        // therefore has to bring the percent and completion back to the main thread itself, which
        // the offMain check verifies.
        driver_.engineEntry = [this, categories](const kelvra::FeatureInformationPtr& record,
                                                 RootScanService::ScanCallbacks callbacks,
                                                 std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done,
                                                 const std::shared_ptr<threadloom::SerialGCDService>&) {
            ++engineCalls_;
            // Everything the thread needs is copied in, except the fixture, whose hold_ it reads.
            std::thread([record, callbacks, done, categories, this] {
                if (hold_) hold_();
                // Categories are in the record before any percent or completion, so the driver
                // sees them when done arrives.
                record->categoryInfo = categories();
                // The delegate hears this 0.5 first; the 1.0 that follows comes from the driver at
                // completion.
                callbacks.showPercent(0.5f);
                done(record, 0);
            }).detach();
        };
    }

    QVPrivacyScanService driver_;
    Recorder recorder_;
    std::atomic<int> engineCalls_{0};
    std::function<void()> hold_;
};

}  // namespace

TEST_F(PrivacyScanDriverTest, KeepsTheBrowsersSizedByTheirRecordsInTheEnginesOrder) {
    script([] {
        return std::vector<kelvra::CategoryInformationPtr>{
            category("SAFARI", {2, 0, 5}),  category("Chrome", {}),
            category("Firefox ", {4}),      category("firefox", {1, 1}),
            category("Recent Item", {3}),   category("Application Permissions", {6}),
        };
    });
    driver_.start();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !driver_.isRunning(); }, 5s));

    std::vector<std::pair<std::string, std::int64_t>> models;
    for (const auto& model : driver_.categoryInformationModels) {
        models.emplace_back(model->categoryInformation->title, model->categoryInformation->size);
    }
    // Only titles naming a browser become models, in the engine's order, matched without regard to
    // case but with blanks counted. The title with a trailing blank and the two other categories
    // are dropped, and the total 9 is 7 + 0 + 2.
    EXPECT_EQ(models, (std::vector<std::pair<std::string, std::int64_t>>{{"SAFARI", 7}, {"Chrome", 0}, {"firefox", 2}}));
    EXPECT_EQ(driver_.scanedTotalAmount, 9);
    EXPECT_EQ(driver_.currentModule->categoryInfo[2]->size, -1) << "a title with a blank is not a browser";
    // Exactly one beforeScan and one done, with the engine's 0.5 between them.
    EXPECT_EQ(recorder_.calls,
              (std::vector<std::string>{"before", "percent 0.500000", "percent 1.000000", "done"}));
    EXPECT_FALSE(recorder_.offMain);
    EXPECT_FALSE(driver_.isScanning);
    // The run leaves a process record for the Privacy feature in Scan mode.
    ASSERT_TRUE(driver_.featureProcessObject);
    EXPECT_EQ(driver_.featureProcessObject->name, "Privacy");
    EXPECT_EQ(driver_.featureProcessObject->mode, "Scan");

    // A later scan runs again and rebuilds the results.
    script([] { return std::vector<kelvra::CategoryInformationPtr>{category("Chrome", {3})}; });
    driver_.start();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !driver_.isRunning(); }, 5s));
    ASSERT_EQ(driver_.categoryInformationModels.size(), 1u);
    EXPECT_EQ(driver_.scanedTotalAmount, 3);
    // The second start reached the engine, so a finished run does not block a new one.
    EXPECT_EQ(engineCalls_, 2);
}

TEST_F(PrivacyScanDriverTest, AStartDuringARunOrWhileTheResultsAreBusyIsIgnored) {
    std::atomic<bool> release{false};
    // Spins the engine thread until release is set, keeping the first run active while the second
    // start is made.
    hold_ = [&] {
        while (!release) std::this_thread::sleep_for(1ms);
    };
    script([] { return std::vector<kelvra::CategoryInformationPtr>{category("Safari", {1})}; });
    driver_.start();
    driver_.start();
    // The second start made no second engine call.
    EXPECT_EQ(engineCalls_, 1);
    release = true;
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !driver_.isRunning(); }, 5s));
    EXPECT_EQ(driver_.scanedTotalAmount, 1) << "the results of the one run stay";

    // With resultsBusy reporting true, a start is refused even though nothing is running, and the
    // earlier total stays.
    driver_.resultsBusy = [] { return true; };
    driver_.start();
    EXPECT_FALSE(driver_.isRunning());
    EXPECT_EQ(engineCalls_, 1);
    EXPECT_EQ(driver_.scanedTotalAmount, 1);
}

TEST_F(PrivacyScanDriverTest, DetectionKeepsRegularBrowsersInTheWorkspacesOrder) {
    auto make = [](pid_t pid, const char* id, bool regular) {
        auto app = std::make_shared<kit::RunningApplication>();
        app->processIdentifier = pid;
        app->bundleIdentifier = QString::fromLatin1(id);
        app->activationPolicy = regular ? kit::RunningApplication::ActivationPolicy::regular
                                        : kit::RunningApplication::ActivationPolicy::accessory;
        return app;
    };
    // Only regular apps with a known bundle id count: pid 10 is an accessory app, pid 20's id
    // differs from pid 50's only in case, and pid 40 has none. The workspace order 30, 50 is kept.
    const std::vector<kit::RunningApplicationPtr> running{
        make(30, "org.mozilla.firefox", true), make(10, "com.google.Chrome", false),
        make(20, "com.google.chrome", true),   make(40, "", true),
        make(50, "com.google.Chrome", true),
    };
    // Returns the provider it replaces, so the test can put it back once detection has run.
    auto previous = kit::Workspace::shared().setRunningApplicationsProvider([running] { return running; });
    std::vector<pid_t> pids;
    for (const auto& app : driver_.detectWhetherBrowsersAreRunning()) pids.push_back(app->processIdentifier);
    kit::Workspace::shared().setRunningApplicationsProvider(previous);
    EXPECT_EQ(pids, (std::vector<pid_t>{30, 50}));
}
