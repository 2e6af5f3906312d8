/*
 * Tests the uninstaller driver, built from an Engine of function hooks and a supplier of the
 * feature record, against a FakeEngine. The fake's list phase ends only when the test calls
 * endList, which runs on another thread; each application job then sizes its application at 100
 * plus its finderID, blocking first while hold is set until release. A ScanRun bundles the fake,
 * the Recorder and the driver for one finderID, and each test uses a different finderID because
 * the scan status is global. The tests check the percent sequence and main-thread delivery, the
 * sharing of equal identities, the clearing on restart, a stop in either phase, and a stop before
 * any start.
 */
#include "Service/ScanService/UninstallerScanService.h"

#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using kelvra::CategoryInformation;
using kelvra::CategoryInformationPtr;
using kelvra::FeatureInformationPtr;
using namespace std::chrono_literals;

namespace {

class Recorder : public QObject, public ScanServiceProtocol {
public:
    std::vector<std::string> events;
    bool offMain = false;
    int done = 0;
    void beforeScan() override { note("before"); }
    // to_string gives six decimals, and keeping four characters truncates rather than rounds, so
    // 2/3 shows as "0.66".
    void showPercent(double percent) override { note(std::to_string(percent).substr(0, 4)); }
    void scanDone(bool isInterrupted) override {
        ++done;
        note(isInterrupted ? "done interrupted" : "done");
    }

private:
    void note(const std::string& event) {
        offMain = offMain || !platform::dispatch::isMainThread();
        events.push_back(event);
    }
};

// All fields other than finderID and title are fixed, so two categories with the same finderID
// share a hashValueString, as the first test asserts.
CategoryInformationPtr category(std::int64_t finderID, const std::string& title) {
    return std::make_shared<CategoryInformation>(
        0, finderID, title, "", 0, "", 6, std::vector<platform::foundation::URL>{},
        std::vector<kelvra::FileInformationPtr>{}, nullptr, std::any(), 0, false);
}

// The uninstaller's feature record as the catalogue makes it.
FeatureInformationPtr uninstallerRecord(std::int64_t finderID) {
    // "All" starts with an empty children list for the engine to fill; "Unused" and "Leftovers"
    // carry "stale" so the test can see the driver rewrite or clear them.
    auto all = category(0, "All");
    all->childrenCateogry = std::vector<CategoryInformationPtr>{};
    auto unused = category(1, "Unused");
    unused->attachInfomation = std::string("stale");
    auto leftovers = category(2, "Leftovers");
    leftovers->attachInfomation = std::string("stale");
    return std::make_shared<kelvra::FeatureInformation>(
        finderID, 0, "", "Uninstaller", "", std::vector<CategoryInformationPtr>{all, unused, leftovers},
        nullptr, std::any());
}

// An engine whose list phase the test ends by hand, from another thread, and whose application
// jobs size each application at once unless held.
struct FakeEngine {
    FeatureInformationPtr record;
    kelvra::UninstallScanService::AppsDone listDone;
    // Atomics, because the jobs run on engine threads while the test reads them.
    std::atomic<int> jobs{0};
    std::atomic<bool> commonPathOnMain{false};
    std::atomic<int> suspendFinishes{0};
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex; jobs wait on changed while it is true.
    bool hold = false;

    UninstallerScanService::Engine engine() {
        UninstallerScanService::Engine e;
        e.scanUninstallerSoftware = [this](const FeatureInformationPtr& info, const std::string& version,
                                           auto, auto, auto, kelvra::UninstallScanService::AppsDone done,
                                           const auto&) {
            EXPECT_EQ(version, "pro");
            EXPECT_EQ(info, record);
            listDone = std::move(done);
        };
        // Records whether the common paths were gathered on the main thread; the first test
        // expects they were not.
        e.getAllCommonPath = [this] {
            commonPathOnMain = platform::dispatch::isMainThread();
            return std::vector<std::string>{"/common/a"};
        };
        e.scanListFromApps = [this](const FeatureInformationPtr&, const CategoryInformationPtr& app, auto,
                                    auto, auto, kelvra::UninstallScanService::AppDone done,
                                    const std::optional<std::vector<std::string>>& paths, const auto&) {
            EXPECT_EQ(paths, (std::vector<std::string>{"/common/a"}));
            // The job count and notification come before the wait, so the test can see both held
            // jobs start.
            ++jobs;
            changed.notify_all();
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !hold; });
            // For example, finderID 0 gives 100 bytes and finderID 1 gives 101.
            app->size = 100 + app->finderID();
            done(nullptr, app);
        };
        // Counts how many times the engine is told to finish a suspended scan.
        e.suspendFinish = [this](const FeatureInformationPtr&) { ++suspendFinishes; };
        return e;
    }

    // The engine ends its list from a thread of its own.
    void endList(std::vector<CategoryInformationPtr> apps) {
        // Capturing by reference is sound because the thread is joined before endList returns.
        std::thread([&] {
            *record->categoryInfo[0]->childrenCateogry = std::move(apps);
            listDone(record, 0);
        }).join();
    }
    // The flag is changed under the lock, and waiters are notified after it is released.
    void release() {
        {
            std::lock_guard lock(mutex);
            hold = false;
        }
        changed.notify_all();
    }
};

// driver is declared last, so it is destroyed before the recorder and the fake it refers to; the
// record supplier returns fake.record, which is set before the driver is built.
struct ScanRun {
    explicit ScanRun(std::int64_t finderID) {
        fake.record = uninstallerRecord(finderID);
        driver = std::make_unique<UninstallerScanService>(fake.engine(), [this] { return fake.record; });
        driver->setScanDelegate(&screen);
    }
    // The scan status is global and keyed by finderID, so each run sets its own back to end.
    ~ScanRun() {
        kelvra::SuperScanService::setScanStatus(fake.record->finderID,
                                                kelvra::SuperScanService::ScanState::end);
    }
    bool pumpUntilDone() {
        return platform::dispatch::runMainUntil([&] { return screen.done > 0; }, 5s);
    }

    FakeEngine fake;
    Recorder screen;
    std::unique_ptr<UninstallerScanService> driver;
};

}  // namespace

// Three applications give 1/3, 2/3 and 1 as each job finishes, then a closing 1.00; foo and twin
// share one identity, so there are two models and the total is 100 + 101.
TEST(UninstallerScanService, ACompleteRunCountsApplicationsOnTheMainThreadAndSharesEqualIdentities) {
    ScanRun run(7301);
    run.driver->start();
    EXPECT_EQ(run.screen.events, std::vector<std::string>{"before"});
    ASSERT_TRUE(run.fake.listDone);

    auto foo = category(0, "Foo");
    auto twin = category(0, "Foo again");  // same finder identifier, kind, size and URLs: one identity
    ASSERT_EQ(foo->hashValueString, twin->hashValueString);
    auto bar = category(1, "Bar");
    run.fake.endList({foo, twin, bar});
    ASSERT_TRUE(run.pumpUntilDone());
    platform::dispatch::runMainUntil([] { return false; }, 50ms);

    EXPECT_EQ(run.screen.events,
              (std::vector<std::string>{"before", "0.33", "0.66", "1.00", "1.00", "done"}));
    EXPECT_FALSE(run.screen.offMain);
    EXPECT_FALSE(run.fake.commonPathOnMain) << "the related paths are gathered off the GUI thread";
    EXPECT_EQ(run.driver->totalCount, 3);
    ASSERT_EQ(run.driver->allAppsCategory.size(), 3u);
    // Equal identities end up sharing one object in the list.
    EXPECT_EQ(run.driver->allAppsCategory[0], run.driver->allAppsCategory[1]);
    ASSERT_EQ(run.driver->categoryInformationModels.size(), 2u);
    EXPECT_EQ(run.driver->scanedTotalAmount, foo->size + bar->size);
    EXPECT_EQ(run.driver->scanedFeatureInformation, run.fake.record);
    // The driver writes "Unused" into the Unused category and clears the Leftovers category's
    // value.
    EXPECT_EQ(std::any_cast<std::string>(run.fake.record->categoryInfo[1]->attachInfomation), "Unused");
    EXPECT_FALSE(run.fake.record->categoryInfo[2]->attachInfomation.has_value());
    for (const auto& list : {run.driver->unusedAppsCategory, run.driver->leftoverAppsCategory,
                             run.driver->selectedAppsCategory}) {
        EXPECT_TRUE(list.empty());
    }

    // A second start empties every result before the new list arrives.
    run.screen.events.clear();
    run.screen.done = 0;
    run.driver->start();
    EXPECT_TRUE(run.driver->allAppsCategory.empty());
    EXPECT_TRUE(run.driver->categoryInformationModels.empty());
    EXPECT_EQ(run.driver->scanedFeatureInformation, nullptr);
    EXPECT_EQ(run.driver->scanedTotalAmount, 0);
    run.fake.endList({});
    ASSERT_TRUE(run.pumpUntilDone());
}

// With no applications, the run goes straight to 1.00 and done without starting any job.
TEST(UninstallerScanService, AnEmptyListEndsTheRunAtOnce) {
    ScanRun run(7302);
    run.driver->start();
    run.fake.endList({});
    ASSERT_TRUE(run.pumpUntilDone());
    platform::dispatch::runMainUntil([] { return false; }, 50ms);
    EXPECT_EQ(run.screen.events, (std::vector<std::string>{"before", "1.00", "done"}));
    EXPECT_EQ(run.fake.jobs, 0);
}

// A stop during the list phase suspends the scan; when the list arrives late it is kept, but no
// job starts, the engine is told to finish once and a single interrupted done follows.
TEST(UninstallerScanService, AStopEndsEitherPhaseWithOneInterruptedDone) {
    {
        SCOPED_TRACE("list phase");
        ScanRun run(7303);
        run.driver->start();
        run.driver->stop();
        EXPECT_TRUE(kelvra::SuperScanService::isSuspended(run.fake.record->finderID));
        run.fake.endList({category(0, "Foo")});
        ASSERT_TRUE(run.pumpUntilDone());
        platform::dispatch::runMainUntil([] { return false; }, 50ms);
        EXPECT_EQ(run.screen.events, (std::vector<std::string>{"before", "done interrupted"}));
        EXPECT_EQ(run.fake.jobs, 0);
        EXPECT_EQ(run.fake.suspendFinishes, 1);
        EXPECT_EQ(run.driver->allAppsCategory.size(), 1u) << "what was listed before the stop stays";
    }
    {
        SCOPED_TRACE("application phase");
        ScanRun run(7304);
        // Both jobs block until release, so the stop falls while both are still running.
        run.fake.hold = true;
        run.driver->start();
        run.fake.endList({category(0, "Foo"), category(1, "Bar")});
        ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return run.fake.jobs == 2; }, 5s));
        run.driver->stop();
        run.fake.release();
        ASSERT_TRUE(run.pumpUntilDone());
        platform::dispatch::runMainUntil([] { return false; }, 50ms);
        // The held jobs still report 0.50 and 1.00 as they finish; the stop then shows 0.00 and a
        // single interrupted done, and drops the total.
        EXPECT_EQ(run.screen.events,
                  (std::vector<std::string>{"before", "0.50", "1.00", "0.00", "done interrupted"}));
        EXPECT_EQ(run.screen.done, 1);
        EXPECT_EQ(run.fake.suspendFinishes, 1);
        EXPECT_EQ(run.driver->scanedTotalAmount, 0);
    }
}

// A stop with no run in progress neither suspends the scan nor reaches the delegate.
TEST(UninstallerScanService, StopBeforeAnyStartDoesNothing) {
    ScanRun run(7305);
    run.driver->stop();
    EXPECT_FALSE(kelvra::SuperScanService::isSuspended(run.fake.record->finderID));
    EXPECT_TRUE(run.screen.events.empty());
}
