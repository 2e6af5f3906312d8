/*
 * Tests for SimilarCleanService. setCleanData takes one model built over similar-picture groups.
 * It keeps the groups whose state is not 0 and collects only their pictures at exactly 1.
 * startClean calls the injected cleanEntry with type Similar. The fake engine answers from a
 * detached thread, and its calls reach the Listener while pumpUntil spins the Qt loop. The outcome
 * is stored before cleanDone and kept until the next hand-over. A hand-over with no models leaves
 * startClean with nothing to do: it tells no one and the driver stays free.
 */
#include "Service/CleanService/SimilarImageFinderCleanService.h"

#include "../ScanService/SimilarTree.h"
#include "kit/MainQueuePump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <thread>

using kelvra::FileInformationPtr;
using similartree::group;
using similartree::picture;

namespace {

struct Listener : CleanProtocol {
    // Set in SetUp, so cleanDone can read the cleaned size at the moment it is called.
    SimilarCleanService* driver = nullptr;
    std::vector<float> percents;
    std::vector<bool> dones;
    std::int64_t sizeAtDone = -1;
    void cleanPercent(float percent) override { percents.push_back(percent); }
    void cleanProgress(std::int64_t, const std::string&) override {}
    void cleanDone(bool isInterrupted) override {
        dones.push_back(isInterrupted);
        sizeAtDone = driver->cleanedFileSize;
    }
};

// Spins the Qt loop in 10 ms slices for up to 5 s. The final check counts a condition met right at
// the deadline.
bool pumpUntil(const std::function<bool()>& done) {
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

// Wraps the groups in one "All" category and one model, the shape setCleanData expects.
std::vector<QVCategoryModelPtr> models(std::vector<FileInformationPtr> groups) {
    return {std::make_shared<QVCategoryModel>(similartree::all(std::move(groups)))};
}

class SimilarCleanServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::MainQueuePump::install();
        driver.setCleanDelegate(&listener);
        listener.driver = &driver;
    }
    SimilarCleanService driver;
    Listener listener;
};

}  // namespace

TEST_F(SimilarCleanServiceTest, FiguresCountTickedPicturesOfGroupsThatTakePart) {
    struct Case {
        const char* what;
        std::vector<FileInformationPtr> groups;
        std::size_t groupsTaking;
        std::int64_t count;
        std::int64_t size;
    };
    // In order: b + c = 200 + 300 = 500 across 2 pictures; a group at 0 gives nothing; a group at
    // 1 gives only b (200); two pictures of size 0 give count 2 and size 0; the pictures at -1 are
    // skipped, so b + d = 7 + 11 = 18 across two groups.
    const std::vector<Case> cases{
        {"mixed group: its ticked pictures",
         {group(-1, {picture("/p/a.jpg", 0, 100), picture("/p/b.jpg", 1, 200), picture("/p/c.jpg", 1, 300)})}, 1, 2, 500},
        {"a group at 0 holding a ticked picture takes no part",
         {group(0, {picture("/p/a.jpg", 0, 100), picture("/p/b.jpg", 1, 200)})}, 0, 0, 0},
        {"a group at 1 adds only its pictures at 1",
         {group(1, {picture("/p/a.jpg", 0, 100), picture("/p/b.jpg", 1, 200)})}, 1, 1, 200},
        {"pictures of size 0 are counted, not sized",
         {group(-1, {picture("/p/a.jpg", 0, 100), picture("/p/b.jpg", 1, 0), picture("/p/c.jpg", 1, 0)})}, 1, 2, 0},
        {"mixed picture states count only at exactly 1",
         {group(-1, {picture("/p/a.jpg", -1, 100), picture("/p/b.jpg", 1, 7)}),
          group(-1, {picture("/p/c.jpg", 0, 9), picture("/p/d.jpg", 1, 11)})}, 2, 2, 18},
    };
    for (const auto& c : cases) {
        driver.setCleanData(models(c.groups));
        EXPECT_EQ(driver.cleaningGroups.size(), c.groupsTaking) << c.what;
        EXPECT_EQ(driver.cleaningFileCount, c.count) << c.what;
        EXPECT_EQ(driver.cleaningFiles.size(), static_cast<std::size_t>(c.count)) << c.what;
        EXPECT_EQ(driver.cleaningFileSize, c.size) << c.what;
        ASSERT_NE(driver.preCleanData, nullptr);
        // preCleanData is the "All" category itself, holding the groups as they were handed over.
        EXPECT_EQ(driver.preCleanData->childrens, c.groups) << c.what;
    }
    // An empty hand-over resets preCleanData, the size and the group list.
    driver.setCleanData({});
    EXPECT_EQ(driver.preCleanData, nullptr);
    EXPECT_EQ(driver.cleaningFileSize, 0);
    EXPECT_TRUE(driver.cleaningGroups.empty());
}

TEST_F(SimilarCleanServiceTest, RelaysQuartersThenHundredAndKeepsTheOutcomeUntilTheNextHandOver) {
    std::vector<std::pair<kelvra::CleanServiceType, std::thread::id>> calls;
    bool early = false;
    const auto failed = picture("/p/locked.jpg", 1, 50);
    driver.cleanEntry = [&](const kelvra::CategoryInformationPtr&, kelvra::CleanServiceType type,
                            std::shared_ptr<kelvra::CleanServiceProtocol> finish) {
        calls.emplace_back(type, std::this_thread::get_id());
        // early is copied when cleanEntry runs, so setting it before the second start changes only
        // the second run. The thread is detached, and the test waits on cleanDone rather than on
        // the thread.
        std::thread([finish, early, failed] {
            finish->percent(0.25f);
            finish->percent(0.5f);
            if (!early) finish->percent(0.75f);
            // On the early path the 75 step is skipped and allFinish carries no failures, status 0
            // and a description.
            finish->allFinish({}, 1234, early ? std::vector<FileInformationPtr>{} : std::vector<FileInformationPtr>{failed},
                              early ? 0 : 3, early ? "counts do not add up" : "");
        }).detach();
    };
    driver.setCleanData(models({group(-1, {picture("/p/a.jpg", 0, 100), picture("/p/b.jpg", 1, 200)})}));
    driver.startClean();
    ASSERT_TRUE(pumpUntil([&] { return !listener.dones.empty(); }));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, kelvra::CleanServiceType::Similar);
    // Fractions are relayed times 100, and a closing 100 is added.
    EXPECT_EQ(listener.percents, (std::vector<float>{25, 50, 75, 100}));
    EXPECT_EQ(listener.dones, std::vector<bool>{false});
    EXPECT_EQ(listener.sizeAtDone, 1234) << "the outcome is stored before cleanDone";
    EXPECT_EQ(driver.errorFiles, std::vector<FileInformationPtr>{failed});
    EXPECT_EQ(driver.errorStatus, 3);
    // The engine passed no categories back, so none are stored as cleaned.
    EXPECT_TRUE(driver.cleanedCategory.empty());

    // The engine's early end (its counts do not add up): no 75, still one normal end.
    early = true;
    listener.percents.clear();
    driver.setCleanData(models({group(-1, {picture("/p/a.jpg", 0, 100), picture("/p/c.jpg", 1, 300)})}));
    // The second hand-over clears the stored outcome from the first run; only c (300) is now
    // selected.
    EXPECT_EQ(driver.cleanedFileSize, 0) << "a new hand-over forgets the last outcome";
    EXPECT_TRUE(driver.errorFiles.empty());
    EXPECT_EQ(driver.errorStatus, 0);
    EXPECT_EQ(driver.cleaningFileSize, 300);
    driver.startClean();
    ASSERT_TRUE(pumpUntil([&] { return listener.dones.size() == 2; }));
    // No 75 on the early path, yet the run still closes with 100 and a normal end.
    EXPECT_EQ(listener.percents, (std::vector<float>{25, 50, 100}));
    EXPECT_EQ(listener.dones.back(), false);
    EXPECT_EQ(driver.errorDescription, "counts do not add up");
    EXPECT_TRUE(driver.errorFiles.empty());
}

TEST_F(SimilarCleanServiceTest, AStartWithoutHandedOverDataTellsNobodyAndLeavesTheDriverFree) {
    int engineCalls = 0;
    // This engine answers at once and on the calling thread; it must not be reached at all while
    // there is no data.
    driver.cleanEntry = [&](const kelvra::CategoryInformationPtr&, kelvra::CleanServiceType,
                            std::shared_ptr<kelvra::CleanServiceProtocol> finish) {
        ++engineCalls;
        finish->allFinish({}, 0, {}, 0, "");
    };
    driver.setCleanData({});
    driver.startClean();
    // Spins the full 5 s to catch any report that might arrive late.
    pumpUntil([] { return false; });
    EXPECT_EQ(engineCalls, 0);
    EXPECT_TRUE(listener.dones.empty());
    EXPECT_FALSE(driver.isCleaning());
    // A real hand-over afterwards runs normally, showing the empty start left the driver free.
    driver.setCleanData(models({group(-1, {picture("/p/a.jpg", 0, 1), picture("/p/b.jpg", 1, 2)})}));
    driver.startClean();
    ASSERT_TRUE(pumpUntil([&] { return listener.dones.size() == 1; }));
    EXPECT_EQ(engineCalls, 1);
}
