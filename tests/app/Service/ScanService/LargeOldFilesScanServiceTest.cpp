/*
 * Runs LargeOldFilesScanService over a temporary home holding two sparse files, and checks what it
 * reports to a recording delegate and what result it keeps. The fixture's members build the
 * temporary directory and the HOME override before the driver exists. SetUp points the bundle root
 * and the query tool path, creates the files and then attaches the delegate. The single test runs
 * a full scan, then a stopped one, then a doubled start. It pumps the Qt event loop between steps,
 * because scanDone is only seen after events are processed.
 */
#include "Service/ScanService/LargeOldFilesScanService.h"

#include "KelvraVersion.h"
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "TempDir.h"
#include "engine/junk/LargeAndOldScanService.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Keeps every percent and every scanDone flag in arrival order, so the test can compare whole
// sequences rather than last values.
struct Recorder : ScanServiceProtocol {
    int befores = 0;
    std::vector<double> percents;
    std::vector<bool> dones;
    void beforeScan() override { ++befores; }
    void showPercent(double percent) override { percents.push_back(percent); }
    void scanDone(bool isInterrupted) override { dones.push_back(isInterrupted); }
};

// Sizes the file with ftruncate alone, so a 600 MiB fixture writes no data; O_TRUNC resets any
// file already at the path. A failed ASSERT returns from this helper only, not from the calling
// test.
void sparse(const fs::path& path, std::int64_t size) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Processes events in slices of up to 10 ms until `done` holds or the deadline passes, then
// returns one last check; with an always-false condition it simply pumps for the whole time and
// returns false.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

class LargeOldFilesScanServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        kit::MainQueuePump::install();
        // The path is inside the temporary directory and nothing creates it there.
        kelvra::LargeAndOldFileService::setQueryToolPath((temp_.path() / "no-query-tool").string());
        // 60 MiB plus the 600 MiB below gives the 660 MiB total the test expects, and this archive
        // alone makes up the first child category.
        sparse(temp_.path() / "home/Documents/big.zip", 60 * 1024 * 1024);
        sparse(temp_.path() / "home/Movies/film.mp4", 600 * 1024 * 1024);
        driver.setScanDelegate(&recorder);
    }
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    testsupport::TempDir temp_;
    // Built from temp_, so it must stay declared after it.
    testsupport::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
    LargeOldFilesScanService driver;
    Recorder recorder;
};

}  // namespace

TEST_F(LargeOldFilesScanServiceTest, ACompletedScanKeepsAFreshUntickedResult) {
    driver.stop();
    EXPECT_TRUE(recorder.dones.empty()) << "a stop before any start changes nothing";

    driver.start();
    EXPECT_EQ(recorder.befores, 1) << "beforeScan comes before the engine works";
    ASSERT_TRUE(pumpUntil([&] { return !recorder.dones.empty(); }));
    EXPECT_EQ(recorder.dones, std::vector<bool>{false});
    EXPECT_EQ(recorder.percents.back(), 1.0);
    // Keeps the pointer so the later runs can check that the same object is still held and was not
    // rebuilt.
    const auto result = driver.alllCategoryInformation;
    ASSERT_NE(result, nullptr);
    ASSERT_NE(FeatureModuleInfo::shared().largeAndOldFilesModule, nullptr);
    EXPECT_NE(result, FeatureModuleInfo::shared().largeAndOldFilesModule->categoryInfo.front())
        << "the catalogue's record is never filled";
    ASSERT_EQ(result->childrens.size(), 2u);
    // Every file of a fresh result starts with state 0.
    for (const auto& file : result->childrens) EXPECT_EQ(file->state.load(), 0);
    EXPECT_EQ(result->size, 660 * 1024 * 1024);
    EXPECT_EQ(driver.scanedTotalAmount, result->size);
    ASSERT_TRUE(result->childrenCateogry.has_value());
    EXPECT_EQ(result->childrenCateogry->at(0)->title, "Archives");
    EXPECT_EQ(result->childrenCateogry->at(0)->size, 60 * 1024 * 1024);

    // A stopped scan: percent 0, interrupted, the earlier result left exactly as it was.
    recorder = Recorder();
    // Marks one file so the stopped run can show that the earlier result was neither replaced nor
    // reset.
    result->childrens.front()->state = 1;
    driver.start();
    // Stops with no event pumped since the start.
    driver.stop();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.dones.empty(); }));
    EXPECT_EQ(recorder.dones, std::vector<bool>{true});
    EXPECT_EQ(recorder.percents.back(), 0.0);
    EXPECT_EQ(driver.alllCategoryInformation, result);
    EXPECT_EQ(result->childrens.size(), 2u);
    EXPECT_EQ(result->childrens.front()->state.load(), 1);
    // The total drops to 0 even though the old result object is kept.
    EXPECT_EQ(driver.scanedTotalAmount, 0);

    // A start while one runs is ignored.
    recorder = Recorder();
    driver.start();
    driver.start();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.dones.empty(); }));
    // Pumps another 200 ms so a second run, had the extra start begun one, would have time to call
    // beforeScan or scanDone.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(recorder.befores, 1);
    EXPECT_EQ(recorder.dones, std::vector<bool>{false});
}
