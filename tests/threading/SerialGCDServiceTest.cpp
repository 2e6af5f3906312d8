/*
 * Tests SerialGCDService, which owns a serial dispatch queue, with ConGCDService used alongside it
 * to check label numbering. The tests cover queue labels and the QoS mapping, and check that the
 * three global run flavours keep submission order without overlap. They also check that the
 * synchronous run waits only on request, that mainRun reaches the main thread, and how guarded
 * runs report CANNOTLOCK or get through once the instance's mutex is free. Results from other
 * threads come back through Semaphore waits capped at 5 s, so a lost block fails the test instead
 * of hanging it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Semaphore.h"
#include "threading/ConGCDService.h"
#include "threading/SerialGCDService.h"

using threadloom::ConGCDService;
using threadloom::JThreadSatefy;
using threadloom::SerialGCDService;
using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;
using GCDQOS = SerialGCDService::GCDQOS;
using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {
// Has the signature of pthread_mutex_init and always returns ENOMEM, so a service built while it
// is installed ends up without a usable mutex.
int failingInit(pthread_mutex_t*, const pthread_mutexattr_t*) { return ENOMEM; }
}  // namespace

// Labels carry a separate running count per class: two serial services give -1 and -2 while the
// first concurrent one is still -1, and index() reports the serial count of 2.
TEST(SerialGCDService, LabelsCountInstancesPerClassAndQualityFollowsTheLevel) {
    SerialGCDService first(GCDQOS::VeryLow);
    SerialGCDService second(GCDQOS::VeryHight);
    ConGCDService concurrent(ConGCDService::GCDQOS::Low);
    EXPECT_EQ(first.serialDispatchQuene()->label(), "SER-QUEEN-1");
    EXPECT_EQ(second.serialDispatchQuene()->label(), "SER-QUEEN-2");
    EXPECT_EQ(concurrent.conDispatchQuene()->label(), "CON-QUEEN-1");
    EXPECT_EQ(SerialGCDService::index(), 2);
    EXPECT_EQ(first.serialDispatchQuene()->qos(), QoS::Background);
    EXPECT_EQ(second.serialDispatchQuene()->qos(), QoS::UserInteractive);
    EXPECT_EQ(concurrent.conDispatchQuene()->qos(), QoS::Utility);
    // The table covers all five levels, so every GCDQOS value is checked against queueQoS without
    // building a service for each.
    struct Case {
        GCDQOS level;
        QoS qos;
    };
    for (const auto& c : std::vector<Case>{{GCDQOS::VeryHight, QoS::UserInteractive},
                                           {GCDQOS::High, QoS::UserInitiated},
                                           {GCDQOS::Default, QoS::Default},
                                           {GCDQOS::Low, QoS::Utility},
                                           {GCDQOS::VeryLow, QoS::Background}})
        EXPECT_EQ(SerialGCDService::queueQoS(c.level), c.qos);

    // gcdGlobalRun uses the default global queue whatever the instance's own level.
    Semaphore ran(0);
    // Atomic because it is written on a global-queue thread and read on the test thread.
    std::atomic<bool> onDefault{false};
    first.gcdGlobalRun([&] {
        onDefault = globalQueue(QoS::Default)->isCurrent();
        ran.signal();
    });
    // ASSERT so that a block that never ran stops the test before onDefault is read.
    ASSERT_TRUE(ran.wait(5s));
    EXPECT_TRUE(onDefault);
}

TEST(SerialGCDService, BlocksOfAllThreeRunsKeepOrderWithoutOverlapAndCallbacksComeOnceOnTheQueue) {
    auto service = std::make_shared<SerialGCDService>(GCDQOS::Default);
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // step builds a block that records its name; it copies the name but shares the counters, mutex
    // and event list by reference. inside counts blocks in flight, so any block that starts while
    // another is still sleeping sets overlapped.
    auto step = [&](std::string name) {
        return [&, name] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            // The 2 ms sleep keeps each block busy long enough for an overlapping block to be
            // caught.
            std::this_thread::sleep_for(2ms);
            {
                std::lock_guard lock(mutex);
                events.push_back(name);
            }
            inside.fetch_sub(1);
        };
    };
    std::atomic<int> results{0}, failures{0};
    std::atomic<bool> resultOnQueue{false};
    // Each round queues A through the waiting-lock run, B plain and C through the throw-fail run,
    // so strict serial order gives ABCABC… for 30 entries.
    for (int round = 0; round < 10; ++round) {
        service->globalWaitLockSafetyRun(step("A"), [&](THREADRUNERROR result) {
            EXPECT_EQ(result, THREADRUNERROR::SUCCESS);
            resultOnQueue = service->serialDispatchQuene()->isCurrent();
            ++results;
        });
        service->globalRun(step("B"));
        service->globalThrowFailSafetyRun(step("C"), [&](THREADRUNERROR) { ++failures; });
    }
    Semaphore done(0);
    // Queued after all thirty blocks on the same serial queue, so its signal means they have
    // finished; the checks below count on this.
    service->globalRun([&] { done.signal(); });
    ASSERT_TRUE(done.wait(5s));
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(events.size(), 30u);
    // Entry i must be "ABC"[i % 3]: entry 4 is 'B' (4 % 3 = 1) and entry 29 is 'C' (29 % 3 = 2).
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], std::string(1, "ABC"[i % 3]));
    EXPECT_EQ(results, 10);
    EXPECT_EQ(failures, 0) << "a healthy try-run calls nothing";
    // Overwritten by each completion callback, so true shows the last one ran while the service's
    // serial queue was current.
    EXPECT_TRUE(resultOnQueue);
}

TEST(SerialGCDService, SyncVariableSafetyRunWaitsOnlyWhenAskedTo) {
    SerialGCDService service(GCDQOS::Default);
    Semaphore gate(0);
    std::atomic<bool> ran{false};
    service.globalRun([&] { gate.wait(); });  // holds the queue until released
    // false asks for no wait: the call returns while the queue is still held by the gate block.
    service.syncVariableSafetyRun([&] { ran = true; }, false);
    EXPECT_FALSE(ran) << "returned before the block ran";
    // Releases the queue so the waiting blocks can proceed.
    gate.signal();

    bool ranWhenReturned = false;
    std::atomic<bool> second{false};
    // true makes the call wait until its block has run.
    service.syncVariableSafetyRun([&] { second = true; }, true);
    // Read straight after the call returns, so it shows the state at that moment.
    ranWhenReturned = second;
    EXPECT_TRUE(ranWhenReturned);
    // The first block reaches the queue only when its global job gets to it.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!ran && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Reached once ran is set or the 5 s deadline has passed.
    EXPECT_TRUE(ran);
}

TEST(SerialGCDService, MainRunArrivesThroughThePump) {
    SerialGCDService service(GCDQOS::Default);
    bool onMain = false;
    // onMain can be a plain bool because the block sets it on the main thread and only the
    // predicate given to runMainUntil reads it.
    service.mainRun([&] { onMain = isMainThread(); });
    // Waits at most 5 s for the block to have run on the main thread.
    EXPECT_TRUE(runMainUntil([&] { return onMain; }, 5s));
}

TEST(SerialGCDService, FailedMutexGivesCannotLockToBothGuardedRunsButPlainRunsStillRun) {
    // Installed only around construction and cleared at once, so only this instance loses its
    // mutex.
    JThreadSatefy::setMutexInitForTesting(failingInit);
    SerialGCDService service(GCDQOS::Default);
    JThreadSatefy::setMutexInitForTesting(nullptr);
    // canLock reports the failed mutex init.
    ASSERT_FALSE(service.canLock());
    std::atomic<int> blocksRun{0};
    std::vector<THREADRUNERROR> reported;
    // Both guarded runs must skip their block and report CANNOTLOCK, one report each.
    service.globalWaitLockSafetyRun([&] { ++blocksRun; }, [&](THREADRUNERROR e) { reported.push_back(e); });
    service.globalThrowFailSafetyRun([&] { ++blocksRun; }, [&](THREADRUNERROR e) { reported.push_back(e); });
    std::atomic<bool> plain{false};
    // The plain run still runs its block even though the mutex failed.
    service.globalRun([&] { plain = true; });
    // The capped retry gives up with the failure instead of spinning for ever.
    THREADRUNERROR finalResult = THREADRUNERROR::SUCCESS;
    Semaphore finished(0);
    // The {5, 1ms} setting caps the retries; the callback must fire exactly once, carrying the
    // last failure.
    service.globalWaitLockSafetyRunRetrying([&] { ++blocksRun; },
                                            [&](THREADRUNERROR e) {
                                                finalResult = e;
                                                finished.signal();
                                            },
                                            {5, 1ms});
    ASSERT_TRUE(finished.wait(5s));
    EXPECT_FALSE(finished.wait(30ms)) << "finished only once";
    EXPECT_EQ(finalResult, THREADRUNERROR::CANNOTLOCK);
    // Zero: none of the three guarded calls ran its block.
    EXPECT_EQ(blocksRun, 0);
    EXPECT_TRUE(plain);
    EXPECT_EQ(reported, (std::vector<THREADRUNERROR>{THREADRUNERROR::CANNOTLOCK, THREADRUNERROR::CANNOTLOCK}));
}

TEST(SerialGCDService, RetryingTryRunGetsThroughOnceTheMutexIsFree) {
    SerialGCDService service(GCDQOS::Default);
    // Someone holding the instance's mutex directly makes the try-runs fail with UNKOWN.
    Semaphore holding(0), release(0);
    // holder takes the instance's mutex through threadRun and keeps it until release is signalled.
    std::thread holder([&] {
        service.safefyThread()->threadRun([&] {
            holding.signal();
            release.wait();
        });
    });
    // Waiting here makes sure the mutex is held before the retrying run starts.
    holding.wait();
    std::atomic<int> blockRuns{0};
    std::atomic<int> finishedCalls{0};
    // Starts as UNKOWN, so reading SUCCESS later proves the callback wrote it.
    THREADRUNERROR finalResult = THREADRUNERROR::UNKOWN;
    Semaphore finished(0);
    // A generous retry setting of {1000, 2ms}, so the run is still retrying when the mutex is
    // released.
    service.globalThrowFailSafetyRunRetrying([&] { ++blockRuns; },
                                             [&](THREADRUNERROR e) {
                                                 finalResult = e;
                                                 ++finishedCalls;
                                                 finished.signal();
                                             },
                                             {1000, 2ms});
    // While the mutex is held no retry succeeds, so nothing finishes within 30 ms.
    EXPECT_FALSE(finished.wait(30ms));
    release.signal();
    holder.join();
    // After release a retry gets the lock; the block then runs once and the callback fires once
    // with SUCCESS.
    ASSERT_TRUE(finished.wait(5s));
    EXPECT_EQ(finalResult, THREADRUNERROR::SUCCESS);
    EXPECT_EQ(blockRuns, 1);
    EXPECT_EQ(finishedCalls, 1);
}
