/*
 * Tests SuperScanService, which scans each category of a feature through a supplied walk. It
 * merges the per-root records into one renumbered list per category and reports through callbacks:
 * path progress, percent, per-category completion and a final result. fakeWalk posts progress to
 * the main queue and merges on a serial queue, and an optional Semaphore gate holds it so a test
 * can stop, restart or overlap scans. Scan state and tickers are kept per feature number, so each
 * test uses its own number. The fixture points XDG_DATA_HOME into a temp dir and reads the log
 * back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileHashUnit.h"
#include "engine/core/LogService.h"
#include "engine/core/SuperScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Semaphore.h"
#include "threading/SerialGCDService.h"

using namespace kelvra;
using platform::dispatch::runMainUntil;
using platform::dispatch::Semaphore;
using platform::foundation::URL;
using State = SuperScanService::ScanState;
using namespace std::chrono_literals;

namespace {

// Ticker interval passed to scanFeature, short so timed percent reports come quickly. Tests that
// want only explicit reports pass 10s instead.
constexpr auto kTick = 1ms;

// Categories are numbered 0..n-1, link back to the feature, and have no folders.
FeatureInformationPtr makeFeature(std::int64_t finderID, int categories) {
    auto feature = std::make_shared<FeatureInformation>(finderID, 1, "", "Feature", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    for (int i = 0; i < categories; ++i)
        feature->categoryInfo.push_back(std::make_shared<CategoryInformation>(
            1, i, "Category " + std::to_string(i), "", 0, "", 0, std::vector<URL>{}, std::vector<FileInformationPtr>{},
            feature, std::any(), 0, false));
    return feature;
}

// The path is also the record's title, which the merge test reads back.
FileInformationPtr makeRecord(const std::string& path, std::int64_t finderID, std::int64_t size) {
    return std::make_shared<FileInformation>(1, finderID, 0, path, "", size, Date(), URL::fileURL(path, false), "",
                                             true, false, std::any(), std::vector<FileInformationPtr>{}, nullptr, 1, 0,
                                             nullptr);
}

// What one scan delivered, filled on the main queue.
struct Delivery {
    std::vector<std::string> progress;
    std::vector<float> percents;
    std::vector<std::pair<std::int64_t, std::int64_t>> singleDone;
    std::vector<SuperScanService::ScanResults> done;

    // Slots in order: path progress, percent, one category done (position, size), whole scan done.
    // Each slot only appends, so tests read the vectors after pumping the main queue.
    SuperScanService::ScanCallbacks callbacks() {
        return {[this](const std::string& path, std::int64_t) { progress.push_back(path); },
                [this](float value) { percents.push_back(value); },
                [this](std::int64_t position, std::int64_t size) { singleDone.emplace_back(position, size); },
                [this](const SuperScanService::ScanResults& results) { done.push_back(results); }};
    }
};

// A walk for tests: category i yields i+1 records of 10 bytes in two roots, posts their progress
// on the main queue and merges through the caller's serial queue; `gate` (if set) holds it first.
SuperScanService::CategoryWalk fakeWalk(std::shared_ptr<threadloom::SerialGCDService> dispatch,
                                        Semaphore* gate = nullptr) {
    // Only a raw pointer to the gate is captured, so the Semaphore must outlive every walk that
    // uses it.
    return [dispatch, gate](const SuperScanService::ScanRunPtr& run, std::size_t position,
                            const CategoryInformationPtr&, auto merged) {
        // Blocks before any work, so a test can stop or restart the scan while the walk is held.
        if (gate) gate->wait();
        SuperScanService::RootRecords records;
        SuperScanService::RootTotals totals;
        auto progress = run->progress();
        // Category p gets p+1 records, alternating between /root0 and /root1. Category 2, for
        // example, uses root0, root1, root0.
        for (std::size_t k = 0; k <= position; ++k) {
            // Checked before each record, so a run stopped while gated adds nothing.
            if (run->isStopped()) break;
            URL root = URL::fileURL("/root" + std::to_string(k % 2), true);
            std::string path = "/root" + std::to_string(k % 2) + "/c" + std::to_string(position) + "-" + std::to_string(k);
            // finderIDs start at 40, so the merge's renumbering to 0.. is visible.
            records[root].push_back(makeRecord(path, 40 + static_cast<std::int64_t>(k), 10));
            auto& total = totals[root];
            if (!total) total = std::make_shared<ScanFilesInformation>(root);
            total->fileSize += 10;
            total->fileNumber += 1;
            // The progress function is taken from the run, so a late call belongs to the run that
            // made it.
            platform::dispatch::mainQueue()->async([progress, path] { progress(path, 10); });
        }
        auto step = run->stepFunction();
        // Step and merge run together on the serial queue, so categories merge one at a time.
        dispatch->globalWaitLockSafetyRun(
            [records, totals, merged, step] {
                step(1.0f);
                merged(records, totals);
            },
            {});
    };
}

class SuperScanServiceTest : public ::testing::Test {
protected:
    // Flushes first so lines written during the scan are in the file before it is read.
    std::string logText() {
        LogService::shard().flush();
        std::ifstream in(LogService::shard().logPath().path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::TempDir dir;
    // Declared after dir because it uses dir's path. Members are built in declaration order, so
    // dir exists first.
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
    // Serial queue shared by the walks, and in some tests passed to scanFeature as the caller's
    // queue.
    std::shared_ptr<threadloom::SerialGCDService> dispatch =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
};

}  // namespace

TEST(SuperScanServicePaths, UrlTextsBecomePlainPaths) {
    struct Case {
        std::string text;
        std::string path;
    };
    for (const auto& c : std::vector<Case>{{"file:///Users/me/My%20Files/a%2Bb", "/Users/me/My Files/a+b"},
                                           {"file:///Users/me/My%20Files/", "/Users/me/My Files/"},
                                           {"/tmp/100%", ""},
                                           {"file://", ""},
                                           {"/plain/path", "/plain/path"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SuperScanService::handleStringToString(c.text), c.path);
    }
    EXPECT_EQ(SuperScanService::handleURLToString(URL::fileURL("/a b/c", false)), "/a b/c");
    // Raw value 2 maps to suspend; 3 maps to no state.
    EXPECT_EQ(SuperScanService::scanStateFromRawValue(2), State::suspend);
    EXPECT_EQ(SuperScanService::scanStateFromRawValue(3), std::nullopt);
    // The check is case-sensitive: only "pro" counts.
    for (const char* word : {"Pro", "PRO", "", "regular"}) EXPECT_FALSE(SuperScanService::isProVersion(word)) << word;
    EXPECT_TRUE(SuperScanService::isProVersion("pro"));
}

TEST_F(SuperScanServiceTest, FullScanDeliversProgressEachCategoryOnceAndDoneWithRenumberedRecords) {
    auto feature = makeFeature(21, 3);
    Delivery delivery;
    ASSERT_TRUE(SuperScanService::scanFeature(feature, delivery.callbacks(), "Test Scan Start", "Test Scan Finish",
                                              fakeWalk(dispatch), kTick));
    // The state is already start when scanFeature returns, before any callback.
    EXPECT_EQ(SuperScanService::scanStatus(21), static_cast<std::int64_t>(State::start));
    // Waits for both the result and a final 1.0 percent, since they come through separate
    // callbacks.
    ASSERT_TRUE(runMainUntil([&] { return !delivery.done.empty() && !delivery.percents.empty() &&
                                          delivery.percents.back() == 1.0f; },
                             5s));
    // Keeps pumping briefly, so any duplicate callback still queued would show up in the counts.
    runMainUntil([] { return false; }, 20ms);
    EXPECT_EQ(delivery.done.size(), 1u);
    // Three categories yield 1+2+3 = 6 progress paths.
    EXPECT_EQ(delivery.progress.size(), 6u);
    ASSERT_EQ(delivery.singleDone.size(), 3u);
    // Category p reports p+1 records of 10 bytes: 10, 20 and 30.
    for (const auto& [position, size] : delivery.singleDone) EXPECT_EQ(size, 10 * (position + 1));
    const auto& results = delivery.done.front();
    ASSERT_EQ(results.size(), 3u);
    for (std::int64_t position = 0; position < 3; ++position) {
        const auto& [records, totals] = results.at(position);
        ASSERT_EQ(records.size(), static_cast<size_t>(position + 1));
        // finderIDs 40.. are renumbered from 0 within each category.
        for (size_t k = 0; k < records.size(); ++k) EXPECT_EQ(records[k]->finderID(), static_cast<std::int64_t>(k));
        EXPECT_EQ(totals->fileSize, 10 * (position + 1));
        EXPECT_EQ(totals->fileNumber, position + 1);
        // Merged totals span two roots, so their url is empty.
        EXPECT_EQ(totals->url.path(), "");
    }
    EXPECT_EQ(SuperScanService::scanStatus(21), static_cast<std::int64_t>(State::end));
    std::string log = logText();
    EXPECT_NE(log.find(":Info>:Test Scan Start\n"), std::string::npos);
    EXPECT_NE(log.find(":Info>:Test Scan Finish\n"), std::string::npos);
}

TEST_F(SuperScanServiceTest, MergeConcatenatesRootsAndRenumbersFromZero) {
    SuperScanService::RootRecords records;
    SuperScanService::RootTotals totals;
    URL a = URL::fileURL("/a", true), b = URL::fileURL("/b", true);
    records[a] = {makeRecord("/a/1", 5, 1), makeRecord("/a/2", 9, 2)};
    records[b] = {makeRecord("/b/1", 0, 3)};
    // Arguments are url, folder size, folder count, file size and file count, as the sums below
    // show.
    totals[a] = std::make_shared<ScanFilesInformation>(a, 100, 1, 3, 2);
    totals[b] = std::make_shared<ScanFilesInformation>(b, 0, 0, 3, 1);
    // Roots are concatenated /a then /b, and every record is renumbered from 0.
    auto [list, sum] = SuperScanService::mergeCategory(records, totals);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->title, "/a/1");
    EXPECT_EQ(list[2]->title, "/b/1");
    for (size_t k = 0; k < list.size(); ++k) {
        EXPECT_EQ(list[k]->finderID(), static_cast<std::int64_t>(k));
        // Identity is finderID, 0, size and URL, so "/a/2" (size 2) becomes "1:0:2:" followed by
        // its URL.
        EXPECT_EQ(list[k]->hashValueString(), std::to_string(k) + ":0:" + std::to_string(list[k]->size) + ":" +
                                                  list[k]->url.absoluteString())
            << "identity follows the new number";
    }
    EXPECT_EQ(sum->folderSize, 100);
    EXPECT_EQ(sum->folderNumber, 1);
    // File sizes 3+3 = 6 and counts 2+1 = 3. Folder values 100 and 1 plus zeros are unchanged.
    EXPECT_EQ(sum->fileSize, 6);
    EXPECT_EQ(sum->fileNumber, 3);
}

TEST_F(SuperScanServiceTest, GuardRefusesASecondScanOfARunningFeatureWithoutAnyCallback) {
    auto feature = makeFeature(22, 1);
    // Starting at zero, the first walk stays blocked, so the feature is still running when the
    // second call arrives.
    Semaphore gate(0);
    Delivery first, second;
    ASSERT_TRUE(SuperScanService::scanFeature(feature, first.callbacks(), "Start", "Finish", fakeWalk(dispatch, &gate),
                                              kTick));
    // The second call returns false, and nothing is ever delivered to its callbacks.
    EXPECT_FALSE(SuperScanService::scanFeature(feature, second.callbacks(), "Start", "Finish", fakeWalk(dispatch),
                                               kTick));
    gate.signal();
    ASSERT_TRUE(runMainUntil([&] { return !first.done.empty(); }, 5s));
    runMainUntil([] { return false; }, 20ms);
    EXPECT_TRUE(second.progress.empty() && second.percents.empty() && second.singleDone.empty() &&
                second.done.empty());
    Delivery third;
    // Once the first scan ends, a new scan of the same feature is accepted.
    EXPECT_TRUE(SuperScanService::scanFeature(feature, third.callbacks(), "Start", "Finish", fakeWalk(dispatch), kTick))
        << "allowed again once ended";
    ASSERT_TRUE(runMainUntil([&] { return !third.done.empty(); }, 5s));
}

TEST_F(SuperScanServiceTest, FeatureWithoutCategoriesCompletesAtOnce) {
    auto feature = makeFeature(23, 0);
    Delivery delivery;
    // With a 10s ticker no timed report fires, so the only percent is the final 1.0.
    ASSERT_TRUE(SuperScanService::scanFeature(feature, delivery.callbacks(), "Start", "Finish", fakeWalk(dispatch),
                                              10s));
    ASSERT_TRUE(runMainUntil([&] { return !delivery.done.empty(); }, 5s));
    EXPECT_TRUE(delivery.done.front().empty());
    EXPECT_EQ(delivery.percents, std::vector<float>{1.0f});
    EXPECT_TRUE(delivery.singleDone.empty());
    EXPECT_EQ(SuperScanService::scanStatus(23), static_cast<std::int64_t>(State::end));
    Delivery again;
    EXPECT_TRUE(SuperScanService::scanFeature(feature, again.callbacks(), "Start", "Finish", fakeWalk(dispatch), 10s))
        << "the feature does not stay locked";
    ASSERT_TRUE(runMainUntil([&] { return !again.done.empty(); }, 5s));
}

TEST_F(SuperScanServiceTest, StopReportsOneAtOnceAndTheScanStillCompletesOnceWithWhatItFound) {
    auto feature = makeFeature(24, 2);
    Semaphore gate(0);
    Delivery delivery;
    ASSERT_TRUE(SuperScanService::scanFeature(feature, delivery.callbacks(), "Start", "Finish",
                                              fakeWalk(dispatch, &gate), 10s));
    // Stops while the walk is still held at the gate.
    SuperScanService::stopScan(feature);
    // Stop reports 1.0 right away, clears the ticker and sets suspend.
    EXPECT_EQ(delivery.percents, std::vector<float>{1.0f}) << "reported on the stopping thread";
    EXPECT_EQ(SuperScanService::percentService(24), nullptr);
    EXPECT_EQ(SuperScanService::scanStatus(24), static_cast<std::int64_t>(State::suspend));
    // One signal per category releases both walks.
    gate.signal();
    gate.signal();
    ASSERT_TRUE(runMainUntil([&] { return !delivery.done.empty(); }, 5s));
    runMainUntil([] { return false; }, 20ms);
    EXPECT_EQ(delivery.done.size(), 1u);
    // Both categories still report completion, but their record lists are empty because each walk
    // checks isStopped first.
    EXPECT_EQ(delivery.singleDone.size(), 2u);
    for (const auto& [position, result] : delivery.done.front()) EXPECT_TRUE(result.first.empty()) << position;
    // No second 1.0 arrives when the stopped scan completes.
    EXPECT_EQ(delivery.percents, std::vector<float>{1.0f});
    EXPECT_EQ(SuperScanService::scanStatus(24), static_cast<std::int64_t>(State::end));
}

TEST_F(SuperScanServiceTest, StopTwiceOnlyLogsAndFeatureSevenStopsTheHasher) {
    auto never = makeFeature(25, 1);
    // FileHashUnit is a shared instance, so its state is reset before the checks.
    FileHashUnit::shard().scanState = 0;
    // Stopping a feature that never scanned still sets suspend.
    SuperScanService::stopScan(never);
    EXPECT_EQ(SuperScanService::scanStatus(25), static_cast<std::int64_t>(State::suspend));
    EXPECT_EQ(FileHashUnit::shard().scanState, 0) << "only feature 7 touches the hasher";

    // A ticker put in place after the first stop shows that the second one leaves it alone.
    std::vector<float> reports;
    // The second stop neither reports through this ticker nor removes it; only its log line shows
    // it ran.
    auto ticker = std::make_shared<PercentService>([&](float value) { reports.push_back(value); }, 1);
    SuperScanService::setPercentService(25, ticker);
    SuperScanService::stopScan(never);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(SuperScanService::percentService(25), ticker);

    // Stopping feature 7 also sets the hasher's scanState to suspend.
    SuperScanService::stopScan(makeFeature(7, 1));
    EXPECT_EQ(FileHashUnit::shard().scanState, static_cast<std::int64_t>(State::suspend));
    std::string log = logText();
    size_t count = 0;
    // Counts each occurrence, since both stops of 25 must log.
    for (size_t at = log.find("Stop Scan FeatureInfo:25\n"); at != std::string::npos;
         at = log.find("Stop Scan FeatureInfo:25\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_NE(log.find("Stop Scan FeatureInfo:7\n"), std::string::npos);
}

TEST_F(SuperScanServiceTest, ARestartedScanDropsTheOldRunsLateCallbacks) {
    auto feature = makeFeature(26, 1);
    Semaphore oldGate(0);
    Delivery oldRun, newRun;
    ASSERT_TRUE(SuperScanService::scanFeature(feature, oldRun.callbacks(), "Start", "Finish",
                                              fakeWalk(dispatch, &oldGate), 10s));
    // Stops the old run while its walk is held.
    SuperScanService::stopScan(feature);
    Semaphore newGate(0);
    // A new scan is accepted right after the stop, before the old walk resumes.
    ASSERT_TRUE(SuperScanService::scanFeature(feature, newRun.callbacks(), "Start", "Finish",
                                              fakeWalk(dispatch, &newGate), kTick));
    // The old walk's callbacks belong to its own run, so nothing from it reaches oldRun and it
    // cannot end the new run.
    oldGate.signal();  // the old walk finds the state at start again and records for its own run
    runMainUntil([] { return false; }, 50ms);
    EXPECT_TRUE(oldRun.done.empty());
    EXPECT_TRUE(oldRun.singleDone.empty());
    EXPECT_TRUE(oldRun.progress.empty());
    EXPECT_EQ(SuperScanService::scanStatus(26), static_cast<std::int64_t>(State::start))
        << "the old run can't end the new one";
    newGate.signal();
    ASSERT_TRUE(runMainUntil([&] { return !newRun.done.empty(); }, 5s));
    EXPECT_EQ(newRun.done.size(), 1u);
    // One category yields one record and so one progress path.
    EXPECT_EQ(newRun.progress.size(), 1u);
    EXPECT_TRUE(oldRun.done.empty());
    EXPECT_EQ(SuperScanService::scanStatus(26), static_cast<std::int64_t>(State::end));
}

TEST_F(SuperScanServiceTest, ConcurrentScansOfTwoFeaturesKeepTheirOwnTickers) {
    auto first = makeFeature(27, 2), second = makeFeature(28, 2);
    Semaphore secondGate(0);
    Delivery a, b;
    // The second feature starts first and stays held, and its ticker is kept for the checks below.
    ASSERT_TRUE(SuperScanService::scanFeature(second, b.callbacks(), "Start", "Finish",
                                              fakeWalk(dispatch, &secondGate), 10s));
    auto secondTicker = SuperScanService::percentService(28);
    ASSERT_TRUE(SuperScanService::scanFeature(first, a.callbacks(), "Start", "Finish", fakeWalk(dispatch), kTick));
    ASSERT_TRUE(runMainUntil([&] { return !a.done.empty() && !a.percents.empty() && a.percents.back() == 1.0f; }, 5s));
    // The first scan finished without touching the second's ticker, which is still at step 0 and
    // ticking.
    EXPECT_EQ(secondTicker->currentStep(), 0) << "the first scan's steps stayed with its own ticker";
    EXPECT_TRUE(secondTicker->isTicking());
    EXPECT_TRUE(b.percents.empty());
    secondGate.signal();
    secondGate.signal();
    ASSERT_TRUE(runMainUntil([&] { return !b.done.empty(); }, 5s));
    // After both categories complete, the ticker has taken 2 steps.
    EXPECT_EQ(secondTicker->currentStep(), 2);
}

TEST_F(SuperScanServiceTest, CompletionsOnTheCallersQueueComeInCompletionOrderWithDoneRightAfterTheLast) {
    auto feature = makeFeature(29, 2);
    Semaphore firstGate(0);
    std::mutex mutex;
    std::vector<std::string> events;  // what arrived, and whether on the main thread
    // Progress and percent slots are left empty; completions are recorded with a mark if they
    // arrive on the main thread.
    SuperScanService::ScanCallbacks callbacks{
        {},
        {},
        [&](std::int64_t position, std::int64_t) {
            std::lock_guard lock(mutex);
            events.push_back("single " + std::to_string(position) +
                             (platform::dispatch::isMainThread() ? " main" : ""));
        },
        [&](const SuperScanService::ScanResults& results) {
            std::lock_guard lock(mutex);
            events.push_back("done " + std::to_string(results.size()) +
                             (platform::dispatch::isMainThread() ? " main" : ""));
        }};
    auto inner = fakeWalk(dispatch);
    SuperScanService::CategoryWalk walk = [&, inner](const SuperScanService::ScanRunPtr& run, std::size_t position,
                                                    const CategoryInformationPtr& category, auto merged) {
        // Holds category 0, so category 1 must complete first.
        if (position == 0) firstGate.wait();
        inner(run, position, category, merged);
    };
    // Passing the serial queue makes completions arrive there instead of on the main thread.
    ASSERT_TRUE(SuperScanService::scanFeature(feature, callbacks, "Start", "Finish", walk, kTick, dispatch));
    auto arrived = [&](std::size_t count) {
        return runMainUntil([&] {
            std::lock_guard lock(mutex);
            return events.size() >= count;
        }, 5s);
    };
    // Waits for category 1's completion before releasing category 0.
    ASSERT_TRUE(arrived(1));
    firstGate.signal();
    ASSERT_TRUE(arrived(3));
    runMainUntil([] { return false; }, 20ms);
    std::lock_guard lock(mutex);
    // Events follow completion order (1, then 0), then done with 2 results, none on the main
    // thread.
    EXPECT_EQ(events, (std::vector<std::string>{"single 1", "single 0", "done 2"}));
    EXPECT_EQ(SuperScanService::scanStatus(29), static_cast<std::int64_t>(State::end));
}

TEST_F(SuperScanServiceTest, FeatureWithoutCategoriesCompletesOnTheCallersQueueAfterTheFinalPercent) {
    auto feature = makeFeature(30, 0);
    std::mutex mutex;
    std::vector<std::string> events;
    SuperScanService::ScanCallbacks callbacks{{},
                                              [&](float value) {
                                                  std::lock_guard lock(mutex);
                                                  events.push_back("percent " + std::to_string(value));
                                              },
                                              {},
                                              [&](const SuperScanService::ScanResults& results) {
                                                  std::lock_guard lock(mutex);
                                                  events.push_back(std::string("done ") +
                                                                   (platform::dispatch::isMainThread() ? "main" : "queue") +
                                                                   " " + std::to_string(results.size()));
                                              }};
    // With no categories and a caller's queue, done should still come only after the final
    // percent.
    ASSERT_TRUE(SuperScanService::scanFeature(feature, callbacks, "Start", "Finish", fakeWalk(dispatch), 10s, dispatch));
    ASSERT_TRUE(runMainUntil([&] {
        std::lock_guard lock(mutex);
        return events.size() >= 2;
    }, 5s));
    runMainUntil([] { return false; }, 20ms);
    std::lock_guard lock(mutex);
    // std::to_string of a float prints six decimals, hence "1.000000". Done arrives on the queue
    // with zero results.
    EXPECT_EQ(events, (std::vector<std::string>{"percent 1.000000", "done queue 0"}));
}
