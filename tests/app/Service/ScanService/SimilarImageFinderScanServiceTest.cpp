/*
 * Tests the similar-image driver with its search entry replaced by a lambda that records each call
 * as an EngineCall. The test answers a call with finish, which runs the engine's callbacks on a
 * worker thread, then pumps the Qt event loop until the Recorder delegate sees scanDone. The tests
 * check the first selection of ticks, the level read from preferences on each start, that results
 * are emptied before the engine is asked, how a stop behaves, and which paths count as inside a
 * photo library.
 */
#include "Service/ScanService/SimilarImageFinderScanService.h"

#include "KelvraVersion.h"
#include "SimilarTree.h"
#include "TempDir.h"
#include "Util/PreferenceService.h"
#include "engine/core/SuperScanService.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <thread>

using kelvra::FileInformationPtr;

namespace {

// A delegate that counts beforeScan calls and logs every percent and every done flag in arrival
// order.
struct Recorder : ScanServiceProtocol {
    int befores = 0;
    std::vector<double> percents;
    std::vector<bool> dones;
    void beforeScan() override { ++befores; }
    void showPercent(double percent) override { percents.push_back(percent); }
    void scanDone(bool isInterrupted) override { dones.push_back(isInterrupted); }
};

// Processes events in 10 ms slices until `done` is true or the deadline passes, then checks once
// more so a result that arrives in the last slice still counts.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

// One call of the search as the driver made it, answered from a worker thread when the test says.
struct EngineCall {
    std::vector<platform::foundation::URL> paths;
    kelvra::FeatureInformationPtr record;
    std::int64_t level = 0;
    RootScanService::ScanCallbacks callbacks;
    std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done;
    // What the driver held when it called: the previous results must be gone by then.
    std::size_t groupsAtCall = 0;
    std::int64_t countAtCall = 0;

    // The engine's answer: `category` becomes the record's result (none: no category at all).
    void finish(const kelvra::CategoryInformationPtr& category, std::vector<float> percents = {}) {
        // The answer runs on a fresh thread that is joined at once, so the driver receives its
        // callbacks off the main thread and the test must pump events to see their effect.
        std::thread([=, this] {
            // The record's categories are replaced outright: one category, or none when `category`
            // is null.
            record->categoryInfo.clear();
            if (category) record->categoryInfo.push_back(category);
            for (float p : percents) callbacks.showPercent(p);
            done(record, 0);
        }).join();
    }
};

class SimilarImageFinderScanServiceTest : public ::testing::Test {
protected:
    // The bundle root points at the build's bundle, and the recording lambda also takes a snapshot
    // of the driver's groups and count, so each EngineCall shows what had been cleared when the
    // engine was called.
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        kit::MainQueuePump::install();
        driver.setScanDelegate(&recorder);
        driver.scanEntry = [this](const std::vector<platform::foundation::URL>& paths,
                                  const kelvra::FeatureInformationPtr& record, std::int64_t level,
                                  RootScanService::ScanCallbacks callbacks,
                                  std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done,
                                  const std::shared_ptr<threadloom::SerialGCDService>&) {
            calls.push_back({paths, record, level, std::move(callbacks), std::move(done),
                             driver.allImagesData().size(), driver.scanedTotalAmount});
        };
    }
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    // Check states of a group's pictures, in order.
    static std::vector<std::int64_t> states(const FileInformationPtr& group) {
        std::vector<std::int64_t> result;
        for (const auto& p : group->childrens) result.push_back(p->state);
        return result;
    }

    testsupport::TempDir temp_;
    // Points XDG_CONFIG_HOME into the temporary folder; it is declared after temp_, so that folder
    // exists before this member is built.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    SimilarImageFinderScanService driver;
    Recorder recorder;
    std::vector<EngineCall> calls;
};

}  // namespace

// Sizes {2, 2, 5} give nine pictures; the first picture of each group stays unticked, the others
// are ticked, and the picture inside the photo library also stays unticked.
TEST_F(SimilarImageFinderScanServiceTest, FirstSelectionCountAndLevelOfEachStart) {
    PreferenceService::def().set(PreferenceService::similarPhotoKey(), std::int64_t{7});
    const std::vector<platform::foundation::URL> folder{platform::foundation::URL::fileURL("/pictures/", true)};
    driver.setScanPaths(folder);
    driver.start();
    EXPECT_EQ(recorder.befores, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].paths, folder);
    // The level is the preference value read at start.
    EXPECT_EQ(calls[0].level, 7);
    ASSERT_NE(calls[0].record, nullptr);

    auto groups = similartree::groupsOf({2, 2, 5});
    // A copy inside a photo library is never ticked by the first selection.
    groups[2]->childrens[3]->url = platform::foundation::URL::fileURL("/pictures/Fam.photoslibrary/Masters/c.jpg", false);
    auto category = similartree::all(groups);
    calls[0].finish(category, {0.25f, 0.5f});
    ASSERT_TRUE(pumpUntil([&] { return !recorder.dones.empty(); }));
    EXPECT_EQ(recorder.dones, std::vector<bool>{false});
    // The engine's fractions pass through unchanged, and the driver adds 1.0 when the search ends.
    EXPECT_EQ(recorder.percents, (std::vector<double>{0.25, 0.5, 1.0})) << "fractions pass unchanged, then 1";
    EXPECT_EQ(category->state, -1);
    EXPECT_EQ(driver.allImagesData(), groups) << "the engine's groups in the engine's order";
    // 2 + 2 + 5 = 9 pictures counted.
    EXPECT_EQ(driver.scanedTotalAmount, 9);
    for (const auto& g : groups) EXPECT_EQ(g->state, -1);
    EXPECT_EQ(states(groups[0]), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(states(groups[1]), (std::vector<std::int64_t>{0, 1}));
    // Index 0 is the kept first picture, index 3 is the copy inside the photo library, and the
    // rest are ticked.
    EXPECT_EQ(states(groups[2]), (std::vector<std::int64_t>{0, 1, 1, 0, 1}));

    // The next start empties the results before the engine is asked, and reads the level again.
    PreferenceService::def().set(PreferenceService::similarPhotoKey(), std::int64_t{4});
    driver.start();
    ASSERT_EQ(calls.size(), 2u);
    // A count of zero at call time proves the old results were cleared before scanEntry was
    // called, not when the answer came.
    EXPECT_EQ(calls[1].groupsAtCall, 0u);
    EXPECT_EQ(calls[1].countAtCall, 0);
    EXPECT_EQ(calls[1].level, 4);
    // An empty "All" category still yields one model, with no groups and a count of 0.
    calls[1].finish(similartree::all({}));
    ASSERT_TRUE(pumpUntil([&] { return recorder.dones.size() == 2; }));
    EXPECT_EQ(recorder.dones.back(), false) << "nothing similar is a normal end";
    EXPECT_EQ(recorder.percents.back(), 1.0);
    EXPECT_EQ(driver.categoryInformationModels.size(), 1u);
    EXPECT_TRUE(driver.allImagesData().empty());
    EXPECT_EQ(driver.scanedTotalAmount, 0);

    driver.start();
    ASSERT_EQ(calls.size(), 3u);
    // A null category leaves the record with no categories, so no model is built, yet the run
    // still ends normally.
    calls[2].finish(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return recorder.dones.size() == 3; }));
    EXPECT_EQ(recorder.dones.back(), false);
    EXPECT_TRUE(driver.categoryInformationModels.empty()) << "no category: no model";
}

// A stop before any start must not call scanDone or beforeScan.
TEST_F(SimilarImageFinderScanServiceTest, AStopEndsOnceInterruptedAndAStopBeforeAnyStartDoesNothing) {
    driver.stopScan();
    QApplication::processEvents();
    EXPECT_TRUE(recorder.dones.empty());
    EXPECT_EQ(recorder.befores, 0);

    driver.start();
    ASSERT_EQ(calls.size(), 1u);
    driver.stopScan();
    // The stop is passed on through the global scan status for the record's finderID.
    EXPECT_EQ(kelvra::SuperScanService::scanStatus(calls[0].record->finderID),
              static_cast<std::int64_t>(kelvra::SuperScanService::ScanState::suspend))
        << "the engine is told to stop";
    driver.stopScan();  // a second press changes nothing
    // The engine's late progress and its completion after the stop.
    calls[0].finish(similartree::all(similartree::groupsOf({2})), {0.5f});
    ASSERT_TRUE(pumpUntil([&] { return !recorder.dones.empty(); }));
    // Keep pumping for 100 ms so any second scanDone would show up.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(recorder.dones, std::vector<bool>{true});
    // The late 0.5 is dropped, but the closing 1.0 is still reported.
    EXPECT_EQ(recorder.percents, std::vector<double>{1.0}) << "progress after the stop is dropped";
    EXPECT_TRUE(driver.allImagesData().empty());
    EXPECT_EQ(driver.scanedTotalAmount, 0);
    // The scan status is global and keyed by finderID, so it is set back to end to keep it from
    // reaching later tests.
    kelvra::SuperScanService::setScanStatus(calls[0].record->finderID, kelvra::SuperScanService::ScanState::end);
}

// Only a whole path component ending in ".photoslibrary", with that exact lowercase spelling,
// counts; the component may be the last one or a folder above the file.
TEST(SimilarImagePhotosLibrary, PackageComponentsOnly) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"/home/u/Fam.photoslibrary/Masters/a.jpg", true},
        {"/home/u/Fam.photoslibrary", true},
        {"/home/u/x.photoslibrary.backup/a.jpg", false},
        {"/home/u/Fam.PHOTOSLIBRARY/a.jpg", false},
        {"/home/u/photoslibrary/a.jpg", false},
        {"/home/u/a.jpg", false},
    };
    for (const auto& [path, inside] : cases) {
        EXPECT_EQ(SimilarImageFinderScanService::isInsidePhotosLibrary(path), inside) << path;
    }
}
