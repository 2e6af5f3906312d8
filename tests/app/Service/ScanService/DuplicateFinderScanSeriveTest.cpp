/*
 * Tests the duplicate-finder scan driver end to end over a small tree of seeded files, pumping Qt
 * events until the Recorder sees a "done" message. The fixture lays out two duplicate groups above
 * the size floor and one pair below it, then sets the floor and the scan path. The tests check
 * message order, the published result and its category models, stop and restart behaviour, and the
 * floor being reread at each start. The last test checks publishable() on its own, without a scan.
 */
#include "Service/ScanService/DuplicateFinderScanSerive.h"

#include "DuplicateTree.h"
#include "KelvraVersion.h"
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "TempDir.h"
#include "Util/PreferenceService.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

namespace fs = std::filesystem;
using duplicatetree::KiB;
using platform::foundation::URL;

namespace {

// Every message in arrival order: "before", "percent:<value>", "done:<interrupted>".
struct Recorder : ScanServiceProtocol {
    std::vector<std::string> messages;
    void beforeScan() override { messages.push_back("before"); }
    void showPercent(double percent) override { messages.push_back("percent:" + std::to_string(percent)); }
    void scanDone(bool isInterrupted) override { messages.push_back(isInterrupted ? "done:1" : "done:0"); }
    // The check treats a scan as finished only when the latest message starts with "done:", so an
    // earlier run's messages must be cleared first.
    bool finished() const { return !messages.empty() && messages.back().rfind("done:", 0) == 0; }
};

// Processes events in slices of up to 10 ms until `done` holds or the deadline passes, then checks
// once more so a result reached during the last slice still counts.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

std::vector<std::string> titles(const std::vector<QVCategoryModelPtr>& models) {
    std::vector<std::string> out;
    for (const auto& model : models) out.push_back(model->categoryInformation->title);
    return out;
}

class DuplicateFinderScanSeriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        kit::MainQueuePump::install();
        using duplicatetree::write;
        write(root() / "docs/a.bin", 600 * KiB, 1);
        write(root() / "docs/copy of a.bin", 600 * KiB, 1);
        write(root() / "x/c1.dat", 1100 * KiB, 2);
        write(root() / "x/deeper/c2.dat", 1100 * KiB, 2);
        write(root() / "c3.dat", 1100 * KiB, 2);
        write(root() / "small/s1", 100 * KiB, 3);  // twins below the floor
        write(root() / "small/s2", 100 * KiB, 3);
        // With this floor the 100 KiB pair is left out while the 600 KiB pair and the 1100 KiB
        // triple form groups. TheFloorIsReadAtEveryStart raises it to 1000, which drops the 600
        // KiB pair.
        PreferenceService::setDuplicate(512);
        driver.setScanDelegate(&recorder);
        driver.setScanPaths({URL::fileURL(root().string(), true)});
    }
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    fs::path root() const { return temp_.path() / "tree"; }
    void scan() {
        // A fresh Recorder per scan makes finished() wait for this run's own "done".
        recorder = Recorder();
        driver.start();
        ASSERT_TRUE(pumpUntil([&] { return recorder.finished(); }));
    }

    testsupport::TempDir temp_;
    testsupport::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    DuplicateFinderScanSerive driver;
    Recorder recorder;
};

}  // namespace

TEST_F(DuplicateFinderScanSeriveTest, TheShippedCatalogueGivesTheFeatureItsResultCategory) {
    const auto& record = FeatureModuleInfo::shared().duplicateFinderModule;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->finderID, 7);
    ASSERT_EQ(record->categoryInfo.size(), 1u) << "a feature without a category cannot be scanned";
    EXPECT_EQ(record->categoryInfo.front()->finderID(), 0);
}

TEST_F(DuplicateFinderScanSeriveTest, ACompletedScanKeepsTheResultWithoutItsFileKind) {
    driver.stopScan();
    EXPECT_TRUE(recorder.messages.empty()) << "a stop before any start changes nothing";

    scan();
    EXPECT_EQ(recorder.messages.front(), "before");
    // The message just before "done:0" is the final 100 percent.
    EXPECT_EQ(recorder.messages[recorder.messages.size() - 2], "percent:1.000000");
    EXPECT_EQ(recorder.messages.back(), "done:0");
    const auto result = driver.scanResult;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->childrens.size(), 2u) << "the twins below the floor are no group";
    // Worked total: 2 × 600 + 3 × 1100 = 4500 KiB, that is 4,608,000 bytes, counting every file in
    // a group.
    EXPECT_EQ(result->size, (2 * 600 + 3 * 1100) * KiB);
    EXPECT_EQ(driver.scanedTotalAmount, result->size);
    // The published models are the result itself followed by its kinds; the kind titled "File" is
    // left out, as OnlyAKindTitledExactlyFileIsDropped shows.
    const std::vector<std::string> kinds{"Folder", "Document", "Media", "Picture", "Other", "Archive"};
    std::vector<std::string> expected{result->title};
    expected.insert(expected.end(), kinds.begin(), kinds.end());
    EXPECT_EQ(titles(driver.categoryInformationModels), expected);
    EXPECT_EQ(driver.categoryInformationModels.front()->categoryInformation, result);
    ASSERT_TRUE(result->childrenCateogry);
    std::vector<std::string> kept;
    for (const auto& child : *result->childrenCateogry) kept.push_back(child->title);
    EXPECT_EQ(kept, kinds);

    // A second start empties the nodes at once and keeps the result until it completes; a start
    // while it runs is ignored.
    recorder = Recorder();
    driver.start();
    // The second start lands while the first is still running and must not produce a second
    // "before".
    driver.start();
    EXPECT_TRUE(driver.categoryInformationModels.empty());
    EXPECT_EQ(driver.scanResult, result);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished(); }));
    // Pumps a further 200 ms so that any stray second run would add messages before the counts
    // below.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(std::count(recorder.messages.begin(), recorder.messages.end(), "before"), 1);
    EXPECT_EQ(std::count(recorder.messages.begin(), recorder.messages.end(), "done:0"), 1);
    EXPECT_NE(driver.scanResult, result) << "each completed scan publishes a fresh category";
}

TEST_F(DuplicateFinderScanSeriveTest, AStoppedScanReportsZeroAndKeepsThePreviousResult) {
    scan();
    const auto previous = driver.scanResult;
    ASSERT_NE(previous, nullptr);
    const std::int64_t total = driver.scanedTotalAmount;

    recorder = Recorder();
    // Stopping right after the start interrupts the run, which ends with "percent:0" and "done:1".
    driver.start();
    driver.stopScan();
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished(); }));
    EXPECT_EQ(recorder.messages.back(), "done:1");
    EXPECT_EQ(recorder.messages[recorder.messages.size() - 2], "percent:0.000000");
    EXPECT_EQ(std::count(recorder.messages.begin(), recorder.messages.end(), "percent:1.000000"), 0)
        << "the ticker's 1.0 from the stop is dropped";
    EXPECT_EQ(driver.scanResult, previous);
    EXPECT_EQ(driver.scanedTotalAmount, total);
    EXPECT_TRUE(driver.categoryInformationModels.empty());

    // The engine is free again: the next scan completes.
    scan();
    EXPECT_EQ(recorder.messages.back(), "done:0");
}

TEST_F(DuplicateFinderScanSeriveTest, TheFloorIsReadAtEveryStart) {
    scan();
    EXPECT_EQ(driver.scanResult->childrens.size(), 2u);
    PreferenceService::setDuplicate(1000);
    scan();
    // With the floor at 1000 only the three 1100 KiB files are kept, so the total is 3 × 1100 KiB
    // = 3,379,200 bytes.
    ASSERT_EQ(driver.scanResult->childrens.size(), 1u);
    EXPECT_EQ(driver.scanResult->childrens.front()->childrens.size(), 3u);
    EXPECT_EQ(driver.scanedTotalAmount, 3 * 1100 * KiB);
}

TEST_F(DuplicateFinderScanSeriveTest, NothingToWalkStillStartsWithBeforeScan) {
    // A missing folder still yields "before", at least one percent message and "done:0".
    driver.setScanPaths({URL::fileURL((temp_.path() / "absent").string(), true)});
    scan();
    ASSERT_GE(recorder.messages.size(), 3u);
    EXPECT_EQ(recorder.messages.front(), "before");
    EXPECT_EQ(recorder.messages.back(), "done:0");
}

TEST_F(DuplicateFinderScanSeriveTest, OnlyAKindTitledExactlyFileIsDropped) {
    auto result = std::make_shared<kelvra::CategoryInformation>(
        0, 0, "All", "", 0, "", 1, std::vector<URL>{}, std::vector<kelvra::FileInformationPtr>{}, nullptr, std::any{},
        0, false);
    std::vector<kelvra::CategoryInformationPtr> children;
    for (const char* title : {"File", "file", "Folder", "FILE", "File"}) {
        children.push_back(std::make_shared<kelvra::CategoryInformation>(
            0, 0, title, "", 0, "", 1, std::vector<URL>{}, std::vector<kelvra::FileInformationPtr>{}, nullptr,
            std::any{}, 1, false));
    }
    result->childrenCateogry = children;
    // Only exact "File" titles go, both of them; "file" and "FILE" stay, and the result itself
    // leads the list.
    EXPECT_EQ(titles(DuplicateFinderScanSerive::publishable(result)),
              (std::vector<std::string>{"All", "file", "Folder", "FILE"}));
}
