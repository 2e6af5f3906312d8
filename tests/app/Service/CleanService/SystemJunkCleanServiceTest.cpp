/*
 * Tests for SystemJunkCleanService. The driver keeps ticked or mixed categories of non-zero size,
 * with their ticked files. A real clean deletes files in a temporary directory and reports on the
 * main thread. On allFinish, the driver gives each same-titled node in the shared
 * SystemJunkScanService the children of the first cleaned category with that title. The tests that
 * touch the shared scan driver clear its model list before they return. An answer that arrives
 * after the driver is destroyed is dropped.
 */
#include "Service/CleanService/SystemJunkCleanService.h"

#include "Service/ScanService/SystemJunkScanService.h"
#include "TempDir.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <QObject>

#include <filesystem>
#include <fstream>
#include <thread>

using kelvra::CategoryInformation;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformation;
using kelvra::FileInformationPtr;
using namespace std::chrono_literals;

namespace {

// Records what reaches the Done screen, and whether it came on the main thread.
class DoneRecorder : public QObject, public CleanProtocol {
public:
    std::vector<std::string> events;
    bool offMain = false;
    void cleanPercent(float percent) override {
        note("percent " + std::to_string(static_cast<int>(percent)));
    }
    void cleanProgress(std::int64_t, const std::string&) override { note("progress"); }
    void cleanDone(bool isInterrupted) override { note(isInterrupted ? "done interrupted" : "done"); }
    // rfind at position 0 is a prefix test, so both a normal and an interrupted end count as
    // finished.
    bool finished() const { return !events.empty() && events.back().rfind("done", 0) == 0; }

private:
    void note(const std::string& event) {
        // Latches to true as soon as any event arrives off the main thread.
        offMain = offMain || !platform::dispatch::isMainThread();
        events.push_back(event);
    }
};

// The title is the file name, which later checks use to see which files remain.
FileInformationPtr file(const std::string& path, std::int64_t size, std::int64_t state) {
    return std::make_shared<FileInformation>(
        state, 0, 0, std::filesystem::path(path).filename().string(), "", size, kelvra::Date{},
        platform::foundation::URL::fileURL(path, false), "", true, false, std::any(),
        std::vector<FileInformationPtr>{}, nullptr, 0, 0, nullptr);
}

CategoryInformationPtr category(const std::string& title, std::int64_t state, std::int64_t size,
                                std::vector<FileInformationPtr> files) {
    return std::make_shared<CategoryInformation>(state, 0, title, "", size, "", 1,
                                                 std::vector<platform::foundation::URL>{}, std::move(files),
                                                 nullptr, std::any(), 0, false);
}

std::vector<QVCategoryModelPtr> nodes(const std::vector<CategoryInformationPtr>& categories) {
    std::vector<QVCategoryModelPtr> list;
    for (const auto& c : categories) list.push_back(std::make_shared<QVCategoryModel>(c));
    return list;
}

// Waits up to 10 s of main-loop running for any kind of end.
bool waitFor(const DoneRecorder& screen) {
    return platform::dispatch::runMainUntil([&] { return screen.finished(); }, 10s);
}

}  // namespace

TEST(SystemJunkCleanService, TheSelectionTakesTickedAndMixedCategoriesWithTheirTickedFiles) {
    struct Case {
        std::string name;
        std::vector<CategoryInformationPtr> categories;
        std::vector<std::string> taken;  // category titles
        std::int64_t size;
        std::int64_t count;
    };
    // A mixed category takes only a (10, state 1): b is at 0 and c at -1. A ticked category of
    // size 0 is skipped along with its ticked file. An unticked category is skipped.
    const std::vector<Case> cases{
        {"mixed: only files at 1 count",
         {category("mixed", -1, 30, {file("/t/a", 10, 1), file("/t/b", 20, 0), file("/t/c", 5, -1)})},
         {"mixed"},
         10,
         1},
        {"ticked but empty: skipped with its files",
         {category("empty", 1, 0, {file("/t/d", 7, 1)}), category("full", 1, 9, {file("/t/e", 9, 1)})},
         {"full"},
         9,
         1},
        {"unticked: skipped", {category("off", 0, 12, {file("/t/f", 12, 1)})}, {}, 0, 0},
        {"nothing handed over", {}, {}, 0, 0},
    };
    // One driver for every case, so each setCleanData must fully replace the last selection.
    SystemJunkCleanService driver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.setCleanData(nodes(c.categories));
        std::vector<std::string> taken;
        for (const auto& t : driver.cleaningCategory) taken.push_back(t->title);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(driver.cleaningFileSize, c.size);
        EXPECT_EQ(driver.cleaningFileCount, c.count);
        EXPECT_EQ(driver.cleaningFiles.size(), static_cast<std::size_t>(c.count));
        // preCleanData keeps every category handed over, including the skipped ones.
        EXPECT_EQ(driver.preCleanData.size(), c.categories.size());
    }
}

TEST(SystemJunkCleanService, ARealCleanRemovesTheTickedFilesAndReportsOnTheMainThread) {
    testsupport::TempDir dir;
    const auto a = dir.write("junk/a", std::string(100, 'a'));
    const auto b = dir.write("junk/b", std::string(50, 'b'));
    const auto kept = dir.write("junk/kept", "k");
    // The size 151 is 100 + 50 + 1, but only the two ticked files are selected: 150.
    auto cat = category("Cache", -1, 151, {file(a, 100, 1), file(b, 50, 1), file(kept, 1, 0)});

    // The scan driver's node for the same title is another record: the clean's children reach it.
    auto shown = category("Cache", 1, 151, {});
    auto& scan = SystemJunkScanService::shared();
    scan.categoryInformationModels = nodes({shown});

    SystemJunkCleanService driver;
    DoneRecorder screen;
    driver.setCleanDelegate(&screen);
    driver.setCleanData(nodes({cat}));
    EXPECT_EQ(driver.cleaningFileSize, 150);
    driver.startClean();
    // The expected events show a single run.
    driver.startClean();  // a second start before the first one's end is ignored
    ASSERT_TRUE(waitFor(screen));
    // Keeps the loop turning briefly, so a second run's events would show up before the
    // comparison.
    platform::dispatch::runMainUntil([] { return false; }, 50ms);

    EXPECT_EQ(screen.events,
              (std::vector<std::string>{"percent 25", "percent 50", "percent 75", "percent 100", "done"}));
    EXPECT_FALSE(screen.offMain);
    EXPECT_FALSE(driver.isCleaning());
    EXPECT_EQ(driver.cleanedFileSize, 150);
    EXPECT_TRUE(driver.errorFiles.empty());
    EXPECT_EQ(driver.errorStatus, 0);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_TRUE(std::filesystem::exists(kept));
    ASSERT_EQ(driver.cleanedCategory.size(), 1u);
    ASSERT_EQ(shown->childrens.size(), 1u);
    EXPECT_EQ(shown->childrens.front()->title, "kept");
    // The scan driver is shared, so its list is cleared for later tests.
    scan.categoryInformationModels.clear();
}

TEST(SystemJunkCleanService, TheOutcomeIsStoredAndScanNodesFollowTheFirstCategoryOfTheirTitle) {
    auto first = category("Logs", 1, 1, {file("/t/one", 1, 1)});
    auto second = category("Logs", 1, 2, {file("/t/two", 2, 1), file("/t/three", 3, 1)});
    auto other = category("Other", 1, 4, {file("/t/four", 4, 1)});
    auto nodeA = category("Logs", 1, 0, {});
    auto nodeB = category("Logs", 1, 0, {});
    auto untouched = category("Untouched", 1, 5, {file("/t/five", 5, 1)});
    auto& scan = SystemJunkScanService::shared();
    scan.categoryInformationModels = nodes({nodeA, nodeB, untouched});

    SystemJunkCleanService driver;
    DoneRecorder screen;
    driver.setCleanDelegate(&screen);
    const auto failed = file("/t/stuck", 6, 1);
    // Called directly without a start: 0.5 is relayed as 50, and allFinish then adds the closing
    // 100.
    driver.percent(0.5f);
    driver.allFinish({first, second, other}, 42, {failed}, 7, "/t/stuck: denied,");
    ASSERT_TRUE(waitFor(screen));

    EXPECT_EQ(screen.events, (std::vector<std::string>{"percent 50", "percent 100", "done"}));
    // Both nodes titled Logs take the children of the first Logs category, the one holding "one",
    // not those of the second.
    for (const auto& node : {nodeA, nodeB}) {
        ASSERT_EQ(node->childrens.size(), 1u);
        EXPECT_EQ(node->childrens.front()->title, "one");
    }
    // No cleaned category is titled Untouched, so its node keeps its file.
    EXPECT_EQ(untouched->childrens.size(), 1u);
    EXPECT_EQ(driver.cleanedCategory.size(), 3u);
    EXPECT_EQ(driver.cleanedFileSize, 42);
    EXPECT_EQ(driver.errorFiles, std::vector<FileInformationPtr>{failed});
    EXPECT_EQ(driver.errorStatus, 7);
    EXPECT_EQ(driver.errorDescription, "/t/stuck: denied,");

    // A new selection clears the last outcome.
    driver.setCleanData({});
    EXPECT_TRUE(driver.errorFiles.empty());
    EXPECT_EQ(driver.cleanedFileSize, 0);
    EXPECT_EQ(driver.errorDescription, "");
    scan.categoryInformationModels.clear();
}

// allFinish runs on another thread and returns before the driver is destroyed. The main loop only
// runs afterwards, and no event reaches the screen.
TEST(SystemJunkCleanService, AnAnswerArrivingAfterTheDriverIsGoneIsDropped) {
    DoneRecorder screen;
    {
        SystemJunkCleanService driver;
        driver.setCleanDelegate(&screen);
        std::thread([&] { driver.allFinish({}, 0, {}, 0, ""); }).join();
    }
    platform::dispatch::runMainUntil([] { return false; }, 50ms);
    EXPECT_TRUE(screen.events.empty());
}
