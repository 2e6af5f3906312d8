/*
 * Tests ConGCDService under controlled timing. They cover how its finish status tracks
 * asynchronous and synchronous work apart, and how try-runs and waiting runs behave while a
 * guarded block holds the service's mutex. They also cover the synchronous barrier, suspend and
 * resume, and a mutex whose setup failed. Semaphores hold blocks at known points so each state can
 * be observed, and eventually() polls for states that other threads reach.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "Eventually.h"
#include "platform/dispatch/Semaphore.h"
#include "threading/ConGCDService.h"

using threadloom::ConGCDService;
using threadloom::JThreadSatefy;
using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;
using FINISHSTATUS = ConGCDService::FINISHSTATUS;
using platform::dispatch::Semaphore;
using namespace std::chrono_literals;

namespace {

// Stands in for pthread_mutex_init and always fails with ENOMEM, so any service built while it is
// installed has no usable mutex.
int failingInit(pthread_mutex_t*, const pthread_mutexattr_t*) { return ENOMEM; }


}  // namespace

TEST(ConGCDService, FinishStatusTracksAsyncAndSyncWorkSeparately) {
    ConGCDService service(ConGCDService::GCDQOS::Default);
    EXPECT_EQ(service.GCDIsFinish(), FINISHSTATUS::AllFinish);

    Semaphore asyncGo(0), syncGo(0), syncIn(0);
    std::atomic<bool> asyncStarted{false};
    service.globalRun([&] {
        asyncStarted = true;
        asyncGo.wait();
    });
    ASSERT_TRUE(eventually([&] { return asyncStarted.load(); }));
    // With one global block running and no sync work, the expected status is OnlySyncFinish: the
    // sync side counts as finished.
    EXPECT_EQ(service.GCDIsFinish(), FINISHSTATUS::OnlySyncFinish);

    std::thread syncCaller([&] {
        service.syncRun([&] {
            syncIn.signal();
            syncGo.wait();
        });
    });
    syncIn.wait();
    // syncIn guarantees that the sync block is inside before this check, so both kinds of work are
    // unfinished.
    EXPECT_EQ(service.GCDIsFinish(), FINISHSTATUS::AllNotFinish);
    asyncGo.signal();
    // The async block can now end, but the sync block still waits on syncGo; syncCount() of 1
    // counts that one running sync call.
    ASSERT_TRUE(eventually([&] { return service.GCDIsFinish() == FINISHSTATUS::OnlyAsyncFinish; }));
    EXPECT_EQ(service.syncCount(), 1);
    syncGo.signal();
    syncCaller.join();
    // join() means syncRun has returned, so AllFinish is expected at once with no polling.
    EXPECT_EQ(service.GCDIsFinish(), FINISHSTATUS::AllFinish);
}

TEST(ConGCDService, TryRunsMeetingTheHeldMutexAreDroppedWhileWaitingRunsQueueUp) {
    ConGCDService service(ConGCDService::GCDQOS::Default);
    Semaphore inside(0), leave(0);
    std::atomic<int> ran{0};
    std::atomic<int> failures{0};
    THREADRUNERROR failure = THREADRUNERROR::SUCCESS;
    // This first guarded block keeps the mutex until leave is signalled; its own failure callback
    // must never fire.
    service.globalThrowFailSafetyRun(
        [&] {
            inside.signal();
            leave.wait();
            ++ran;
        },
        [&](THREADRUNERROR) { ++failures; });
    inside.wait();
    Semaphore dropped(0);
    // A try-run that meets the held mutex is dropped: its block never runs and the callback gets
    // UNKOWN; the 5 s wait bounds a hang.
    service.globalThrowFailSafetyRun([&] { ++ran; },
                                     [&](THREADRUNERROR e) {
                                         failure = e;
                                         dropped.signal();
                                     });
    ASSERT_TRUE(dropped.wait(5s));
    EXPECT_EQ(failure, THREADRUNERROR::UNKOWN);

    // Synchronous try-run while held: fails, and the count is back to 0 before the callback.
    std::int64_t countInCallback = -1;
    // The failure is checked right after the call returns, so the sync try-run reports on the
    // caller's thread.
    service.syncThowFailSafetyRun([&] { ++ran; }, [&](THREADRUNERROR e) {
        failure = e;
        countInCallback = service.syncCount();
    });
    EXPECT_EQ(failure, THREADRUNERROR::UNKOWN);
    EXPECT_EQ(countInCallback, 0);

    std::atomic<int> successes{0};
    // The waiting variant queues behind the held mutex, so ran ends at 2: the first block plus
    // this one, with both dropped try-runs left out.
    service.globalWaitLockSafetyRun([&] { ++ran; }, [&](THREADRUNERROR e) {
        if (e == THREADRUNERROR::SUCCESS) ++successes;
    });
    leave.signal();
    ASSERT_TRUE(eventually([&] { return service.GCDIsFinish() == FINISHSTATUS::AllFinish; }));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);

    // With the mutex free, the sync try-run runs inline, so ran is already 3 when the call
    // returns.
    service.syncThowFailSafetyRun([&] { ++ran; }, [&](THREADRUNERROR) { ++failures; });
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(service.syncCount(), 0);
}

TEST(ConGCDService, SyncWaitRunIsABarrierThatReturnsAtOnce) {
    ConGCDService service(ConGCDService::GCDQOS::Default);
    Semaphore gate(0);
    std::atomic<bool> earlierDone{false}, barrierRan{false}, barrierSawEarlier{false};
    service.globalRun([&] {
        gate.wait();
        earlierDone = true;
    });
    // The barrier call returns before its block runs, and the block sees earlierDone set, so it
    // ran after the earlier global block.
    service.syncWaitRun([&] {
        barrierSawEarlier = earlierDone.load();
        barrierRan = true;
    });
    EXPECT_FALSE(barrierRan);
    gate.signal();
    ASSERT_TRUE(eventually([&] { return barrierRan.load(); }));
    EXPECT_TRUE(barrierSawEarlier);
    ASSERT_TRUE(eventually([&] { return service.syncCount() == 0; }));
}

TEST(ConGCDService, SuspendHoldsNewBlocksUntilResume) {
    ConGCDService service(ConGCDService::GCDQOS::Default);
    std::atomic<bool> ran{false};
    // While the service is suspended, a new block does not run within 20 ms, and the status counts
    // it as unfinished async work.
    service.suspendGCDService();
    service.globalRun([&] { ran = true; });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ran);
    EXPECT_EQ(service.GCDIsFinish(), FINISHSTATUS::OnlySyncFinish);
    service.resumeGCDService();
    ASSERT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(ConGCDService, FailedMutexGivesCannotLockToEveryGuardedRun) {
    // The failing init is installed only around construction and reset to nullptr afterwards, so
    // later services get a real mutex.
    JThreadSatefy::setMutexInitForTesting(failingInit);
    ConGCDService service(ConGCDService::GCDQOS::Default);
    JThreadSatefy::setMutexInitForTesting(nullptr);
    ASSERT_FALSE(service.canLock());
    std::atomic<int> blocks{0}, cannotLock{0};
    auto report = [&](THREADRUNERROR e) {
        if (e == THREADRUNERROR::CANNOTLOCK) ++cannotLock;
    };
    service.globalWaitLockSafetyRun([&] { ++blocks; }, report);
    service.globalThrowFailSafetyRun([&] { ++blocks; }, report);
    service.syncThowFailSafetyRun([&] { ++blocks; }, report);
    std::atomic<bool> plain{false};
    service.globalRun([&] { plain = true; });
    // Each of the three guarded runs reports CANNOTLOCK without running its block, while the plain
    // globalRun still runs.
    ASSERT_TRUE(eventually([&] { return cannotLock == 3 && plain; }));
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(service.syncCount(), 0);
}
