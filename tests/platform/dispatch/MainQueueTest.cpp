/*
 * Tests the main dispatch queue, which runs blocks posted from any thread on the thread that pumps
 * it, and Timer, which fires a handler on a queue until cancelled or released. runMainUntil pumps
 * the main queue until a condition holds or a timeout passes, and the hook set by
 * setMainQueueWakeup is how an event loop learns that blocks are waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Timer.h"

using namespace platform::dispatch;
using namespace std::chrono_literals;

TEST(MainQueue, BlocksFromOtherThreadsRunInOrderOnThePumpingThread) {
    // The test thread must be the main thread, since it is the one that pumps.
    ASSERT_TRUE(isMainThread());
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::thread poster([&] {
        EXPECT_FALSE(isMainThread());
        for (int i = 0; i < 100; ++i)
            mainQueue()->async([&, i] {
                if (!isMainThread()) allOnMain = false;
                order.push_back(i);
            });
    });
    poster.join();
    // The posted blocks wait until this thread pumps, then run in posting order.
    EXPECT_TRUE(runMainUntil([&] { return order.size() == 100; }, 5s));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(MainQueue, WakeupOncePerEmptyToNonEmptyAndBatchesLeaveTheRestForLater) {
    std::atomic<int> wakeups{0};
    // Counts the requests for a pump.
    setMainQueueWakeup([&] { ++wakeups; });
    int ran = 0;
    for (int i = 0; i < 5; ++i) mainQueue()->async([&] { ++ran; });
    // Five posts into an empty queue ask for a single wake-up.
    EXPECT_EQ(wakeups, 1);
    // A limit of 2 runs the first two blocks and leaves three.
    EXPECT_EQ(drainMainQueue(2), 2u);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(wakeups, 2) << "a drain that leaves blocks behind asks for another turn";
    mainQueue()->async([&] { ++ran; });
    EXPECT_EQ(wakeups, 2) << "no new wake-up while one is pending";
    // Blocks posted by a drained block wait for the next drain.
    mainQueue()->async([&] { mainQueue()->async([&] { ran += 100; }); });
    EXPECT_EQ(drainMainQueue(), 5u);
    EXPECT_EQ(ran, 6);
    EXPECT_EQ(drainMainQueue(), 1u);
    EXPECT_EQ(ran, 106);
    EXPECT_EQ(drainMainQueue(), 0u);
    // An empty function removes the hook so later tests get no calls.
    setMainQueueWakeup({});
}

TEST(MainQueue, SyncFromAnotherThreadWaitsForThePumpAndRunsAtOnceOnMain) {
    std::atomic<bool> syncReturned{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        mainQueue()->sync([&] { ranOnMain = isMainThread(); });
        syncReturned = true;
    });
    // Gives the worker time to post; sync must still be blocked.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(syncReturned) << "nothing drained the main queue yet";
    EXPECT_TRUE(runMainUntil([&] { return syncReturned.load(); }, 5s));
    worker.join();
    EXPECT_TRUE(ranOnMain);

    bool inline_ = false;
    // On the main thread sync runs the block at once, with no pump and no deadlock.
    mainQueue()->sync([&] { inline_ = mainQueue()->isCurrent(); });
    EXPECT_TRUE(inline_);
}

TEST(MainQueue, RunMainUntilReturnsFalseAtTimeoutAndSeesConditionsSetElsewhere) {
    // Returns false once 20 ms pass.
    EXPECT_FALSE(runMainUntil([] { return false; }, 20ms));
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        flag = true;
    });
    // A flag set on another thread is seen while pumping.
    EXPECT_TRUE(runMainUntil([&] { return flag.load(); }, 5s));
    setter.join();
}

TEST(Timer, FiresRepeatedlyOnThePumpedMainThreadAndStopsWhenCancelledElsewhere) {
    std::atomic<int> fires{0};
    std::atomic<bool> allOnMain{true};
    auto timer = Timer::repeating(5ms, mainQueue(), [&] {
        if (!isMainThread()) allOnMain = false;
        ++fires;
    });
    ASSERT_TRUE(runMainUntil([&] { return fires >= 3; }, 5s));
    // Cancelling from another thread stops the fires on the main thread.
    std::thread canceller([&] { timer->cancel(); });
    canceller.join();
    int atCancel = fires;
    // 40 ms more pumping must bring no new fire.
    runMainUntil([] { return false; }, 40ms);
    EXPECT_EQ(fires, atCancel);
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(timer->isCancelled());
}

TEST(Timer, CancelFromTheHandlerAndReleaseBothStopIt) {
    std::atomic<int> fires{0};
    std::shared_ptr<Timer> timer;
    // The handler cancels its own timer on the second fire, through the shared_ptr captured by
    // reference.
    timer = Timer::repeating(2ms, makeSerialQueue("test.timer"), [&] {
        if (++fires == 2) timer->cancel();
    });
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (fires < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Waits 30 ms to make sure no third fire comes.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(fires, 2);

    std::atomic<int> orphanFires{0};
    // The returned timer is dropped at once, so it is stopped before it can fire.
    Timer::repeating(2ms, makeSerialQueue("test.timer"), [&] { ++orphanFires; });
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(orphanFires, 0) << "a timer nobody holds is stopped";
}

TEST(Timer, SlowQueueMergesDueFiresInsteadOfPilingThemUp) {
    auto queue = makeSerialQueue("test.timer");
    Semaphore gate(0);
    std::atomic<int> fires{0};
    // Holds the serial queue until gate is signalled, so fires come due for about 40 ms with
    // nowhere to run.
    queue->async([&] { gate.wait(); });
    auto timer = Timer::repeating(1ms, queue, [&] { ++fires; });
    std::this_thread::sleep_for(40ms);
    gate.signal();
    timer->cancel();
    // An empty sync returns only after every earlier block on the queue ran.
    queue->sync([] {});
    // About 40 due fires merge into at most one.
    EXPECT_LE(fires, 1);
}
