/*
 * Tests for LargeOldFilesCleanService. setCleanData picks groups and files out of an "All"
 * category. startClean hands that category to the injected cleanEntry engine. The engine's percent
 * and allFinish calls, made from a thread of its own, reach the Listener only while pumpUntil
 * spins the Qt event loop. The Listener copies the driver's summary at the moment cleanDone
 * arrives, so the tests can show the summary is stored before the screen is told. SetUp installs
 * the main-queue pump and links the delegate before any test body runs.
 */
#include "Service/CleanService/LargeOldFilesCleanService.h"

#include "kit/MainQueuePump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <thread>

using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;

namespace {

// Only state and size vary; every other constructor argument is the same for every file built
// here.
FileInformationPtr file(std::int64_t state, std::int64_t size) {
    return std::make_shared<kelvra::FileInformation>(state, 1, 0, "f", "", size, kelvra::Date{},
                                                     platform::foundation::URL::fileURL("/tmp/f"), "", true, false,
                                                     std::any{}, std::vector<FileInformationPtr>{}, nullptr, 1, 0,
                                                     nullptr);
}

// Builds a category with the given title, state, size and files; the constant 5 and the other
// fixed arguments are shared by every category built here.
CategoryInformationPtr category(const std::string& title, std::int64_t state, std::int64_t size,
                                std::vector<FileInformationPtr> files = {}) {
    auto made = std::make_shared<kelvra::CategoryInformation>(state, 1, title, "", size, "", 5,
                                                              std::vector<platform::foundation::URL>{},
                                                              std::move(files), nullptr, std::any{}, 1, false);
    return made;
}

// What the done screen hears, with the driver's summary as it stood at cleanDone().
struct Listener : CleanProtocol {
    // Set in SetUp, so cleanDone can read cleanedFileSize and errorFiles as they are at that
    // moment.
    LargeOldFilesCleanService* driver = nullptr;
    std::vector<float> percents;
    int dones = 0;
    std::int64_t sizeAtDone = -1;
    std::size_t errorsAtDone = 0;
    void cleanPercent(float percent) override { percents.push_back(percent); }
    void cleanProgress(std::int64_t, const std::string&) override {}
    // Every clean in this file is expected to end normally, so an interrupted end fails the test
    // right where it is reported.
    void cleanDone(bool isInterrupted) override {
        EXPECT_FALSE(isInterrupted);
        ++dones;
        sizeAtDone = driver->cleanedFileSize;
        errorsAtDone = driver->errorFiles.size();
    }
};

// Spins the event loop in 10 ms slices for up to 5 s and checks the condition after each slice.
// The last check after the loop lets a condition met right at the deadline still count.
bool pumpUntil(const std::function<bool()>& done) {
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

class LargeOldFilesCleanServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::MainQueuePump::install();
        driver.setCleanDelegate(&listener);
        listener.driver = &driver;
    }
    LargeOldFilesCleanService driver;
    Listener listener;
};

}  // namespace

TEST_F(LargeOldFilesCleanServiceTest, CollectsTickedGroupsOfSomeSizeAndEveryFileNotUnticked) {
    std::vector<FileInformationPtr> files;
    // Ten ticked files of 1000, one unticked file of 5 and one mixed file of 7. Only states 1 and
    // -1 are collected: 10 × 1000 + 7 = 10007 bytes across 11 files.
    for (int i = 0; i < 10; ++i) files.push_back(file(1, 1000));
    files.push_back(file(0, 5));
    files.push_back(file(-1, 7));
    auto all = category("All", -1, 10012, files);
    // Archives is ticked but has size 0, and Pictures is unticked, so neither is taken. Movies
    // (mixed) and Music (ticked) are taken, in their original order.
    all->childrenCateogry = std::vector<CategoryInformationPtr>{
        category("Archives", 1, 0), category("Pictures", 0, 3000), category("Movies", -1, 5000),
        category("Music", 1, 4000)};
    driver.setCleanData(all);
    std::vector<std::string> titles;
    for (const auto& c : driver.cleaningCategory) titles.push_back(c->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Movies", "Music"}));
    EXPECT_EQ(driver.cleaningFileCount, 11) << "a mixed file is collected too";
    EXPECT_EQ(driver.cleaningFileSize, 10007);
    EXPECT_EQ(driver.cleaningFiles.size(), 11u);

    // A second hand-over clears the first selection and the last summary.
    driver.cleanedFileSize = 99;
    driver.errorDescription = "old";
    // The file is ticked, but the category has no child groups, so nothing at all is selected.
    auto bare = category("All", 0, 0, {file(1, 1)});
    driver.setCleanData(bare);
    EXPECT_TRUE(driver.cleaningCategory.empty());
    EXPECT_EQ(driver.cleaningFileCount, 0) << "without groups nothing is collected";
    EXPECT_EQ(driver.cleanedFileSize, 0);
    EXPECT_EQ(driver.errorDescription, "");
    EXPECT_EQ(driver.preCleanData, bare);
}

TEST_F(LargeOldFilesCleanServiceTest, EngineCallsFromItsThreadsReachTheDelegateInOrderAfterTheSummary) {
    auto failed = file(1, 3);
    std::thread engine;
    int entries = 0;
    // The fake engine answers from its own thread: three fractional steps, then allFinish with the
    // category, 2048 cleaned bytes, one failed file, status 3 and a description.
    driver.cleanEntry = [&](const CategoryInformationPtr& all, kelvra::CleanServiceType type,
                            std::shared_ptr<kelvra::CleanServiceProtocol> finish) {
        ++entries;
        EXPECT_EQ(type, kelvra::CleanServiceType::LargeAndOldFile);
        engine = std::thread([finish, all, failed] {
            finish->percent(0.25f);
            finish->percent(0.5f);
            finish->percent(0.75f);
            finish->allFinish({all}, 2048, {failed}, 3, "Operation not permitted,");
        });
    };
    auto all = category("All", 0, 0, {file(1, 2048), failed});
    all->childrenCateogry = std::vector<CategoryInformationPtr>{};
    driver.setCleanData(all);
    driver.startClean();
    // A second start while the first is still running must not reach the engine again; entries
    // stays 1.
    driver.startClean();  // while the first runs: ignored
    ASSERT_TRUE(pumpUntil([&] { return listener.dones == 1; }));
    // The thread must be joined before it is destroyed, or std::thread calls std::terminate.
    engine.join();
    EXPECT_EQ(entries, 1);
    // Fractions are relayed times 100, and a closing 100 is added before cleanDone.
    EXPECT_EQ(listener.percents, (std::vector<float>{25.f, 50.f, 75.f, 100.f}));
    EXPECT_EQ(listener.sizeAtDone, 2048);
    EXPECT_EQ(listener.errorsAtDone, 1u);
    EXPECT_EQ(driver.cleanedCategory.front(), all);
    EXPECT_EQ(driver.errorStatus, 3);
    EXPECT_EQ(driver.errorDescription, "Operation not permitted,");
    // After a clean, the driver records a feature-process object whose mode is "Clean".
    ASSERT_TRUE(driver.featureProcessObject.has_value());
    EXPECT_EQ(driver.featureProcessObject->mode, "Clean");
    EXPECT_FALSE(driver.isCleaning());
}

// Without setCleanData the engine is never called. The delegate still gets a single 100 and one
// normal end, with a cleaned size of 0.
TEST_F(LargeOldFilesCleanServiceTest, AStartWithoutDataEndsAtOnceWithAnEmptySummary) {
    int entries = 0;
    driver.cleanEntry = [&](const CategoryInformationPtr&, kelvra::CleanServiceType,
                            std::shared_ptr<kelvra::CleanServiceProtocol>) { ++entries; };
    driver.startClean();
    ASSERT_TRUE(pumpUntil([&] { return listener.dones == 1; }));
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(listener.percents, std::vector<float>{100.f});
    EXPECT_EQ(listener.dones, 1);
    EXPECT_EQ(listener.sizeAtDone, 0);
    EXPECT_TRUE(driver.cleanedCategory.empty());
}
