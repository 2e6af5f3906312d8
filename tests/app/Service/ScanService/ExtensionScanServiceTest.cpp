/*
 * Tests the extension scan driver: it reports progress in order on the main thread, builds one
 * model per category on every run, and does not block the main queue while the engine works. The
 * fixture points KELVRA_ROOT at a temporary Library holding three bundles and registers a Recorder
 * that notes each event and whether it arrived off the main thread. HeldExtensionScan pauses the
 * engine so a test can act while a scan is in flight.
 */
#include "Service/ScanService/ExtensionScanService.h"

#include "HeldExtensionScan.h"
#include "KelvraVersion.h"
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "TempDir.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What reaches the Home screen, and whether any of it came off the main thread.
class Recorder : public QObject, public ScanServiceProtocol {
public:
    std::vector<std::string> events;
    // A latch: once any event arrives off the main thread it stays true for the rest of the test.
    bool offMain = false;
    void beforeScan() override { note("before"); }
    // to_string prints six decimals and the first four characters are kept, so 1/3 becomes "0.33"
    // and 2/3, printed as "0.666667", becomes "0.66" by cutting, not rounding.
    void showPercent(double percent) override { note("percent " + std::to_string(percent).substr(0, 4)); }
    void scanDone(bool isInterrupted) override { note(isInterrupted ? "done interrupted" : "done"); }

private:
    void note(const std::string& event) {
        offMain = offMain || !platform::dispatch::isMainThread();
        events.push_back(event);
    }
};

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "bundle";
}

class ExtensionScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        const fs::path library = temp_.path() / "Library";
        touch(library / "Spotlight" / "Words.mdimporter" / "Contents" / "Info.plist");
        touch(library / "Spotlight Disabled" / "Notes.mdimporter" / "Contents" / "Info.plist");
        touch(library / "PreferencePanes" / "Mouse.prefPane" / "Contents" / "Info.plist");
        driver_.setScanDelegate(&recorder_);
    }
    void TearDown() override {
        // The static hook is reset so a held scan set up in one test does not affect the next.
        ExtensionScanService::beforeEngineScan() = nullptr;
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }
    bool runUntilDone(std::size_t doneCount = 1) {
        // Only the plain "done" event counts, so an interrupted run never satisfies this wait.
        return platform::dispatch::runMainUntil(
            [&] { return std::count(recorder_.events.begin(), recorder_.events.end(), "done") >= long(doneCount); },
            10s);
    }

    testsupport::TempDir temp_;
    // Declared after temp_, so the temporary path exists when the variable is set.
    testsupport::ScopedEnv root_{"KELVRA_ROOT", temp_.path().string()};
    Recorder recorder_;
    ExtensionScanService driver_;
};

}  // namespace

TEST_F(ExtensionScanTest, ARunReportsInOrderOnTheMainThreadAndKeepsOneModelPerCategory) {
    ASSERT_NE(FeatureModuleInfo::shared().maintenance, nullptr);
    // Running twice checks that a repeat start rebuilds the three models instead of appending to
    // them.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        recorder_.events.clear();
        driver_.start();
        ASSERT_TRUE(runUntilDone());
        // Three categories give progress in thirds, 0.33, 0.66 and 1.00, and then a second 1.00
        // before "done".
        EXPECT_EQ(recorder_.events, (std::vector<std::string>{"before", "percent 0.33", "percent 0.66",
                                                              "percent 1.00", "percent 1.00", "done"}));
        EXPECT_FALSE(recorder_.offMain);
        ASSERT_EQ(driver_.categoryInformationModels.size(), 3u);
        const std::vector<std::pair<std::string, std::size_t>> expected{
            {"Spotlight Plugins", 2}, {"Safari Extensions", 1}, {"Internet Plugins", 0}};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& category = driver_.categoryInformationModels[i]->categoryInformation;
            EXPECT_EQ(category->title, expected[i].first);
            EXPECT_EQ(category->childrens.size(), expected[i].second);
            EXPECT_EQ(category->state, 0);
        }
        EXPECT_EQ(driver_.categoryInformationModels[1]->categoryInformation->description,
                  "extensions_safari_extensions_description");
        // The total of 3 equals the child counts above, 2 + 1 + 0.
        EXPECT_EQ(driver_.scanedTotalAmount, 3);
        ASSERT_TRUE(driver_.featureProcessObject);
        EXPECT_EQ(driver_.featureProcessObject->name, "Extensions");
    }
}

TEST_F(ExtensionScanTest, TheMainThreadStaysFreeWhileTheEngineScansAndASecondStartIsIgnored) {
    HeldExtensionScan hold;
    driver_.start();
    // The engine is now paused mid-scan, after "before" was reported.
    ASSERT_TRUE(hold.waitHeld(10s));
    // Timers on the main queue fire while the engine is held.
    auto ticks = std::make_shared<int>(0);
    // Timers at 5, 10 and 15 ms on the main queue; all three firing while the engine is held shows
    // that the main thread is not blocked.
    for (int i = 1; i <= 3; ++i) {
        platform::dispatch::after(std::chrono::milliseconds(5 * i), platform::dispatch::mainQueue(),
                                  [ticks] { ++*ticks; });
    }
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return *ticks == 3; }, 5s));
    // This start arrives while the held scan is still running and must not emit a second "before".
    driver_.start();
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"before"});
    hold.release();
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "before"), 1);
    EXPECT_EQ(driver_.scanedTotalAmount, 3);
}
