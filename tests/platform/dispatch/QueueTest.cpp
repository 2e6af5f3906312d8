/*
 * Exercises the dispatch layer through its public calls: serial queues that run one block at a
 * time, concurrent queues with barriers, shared global queues per QoS class, groups that count
 * entries and notify, counting semaphores, and delayed delivery with after. Most tests finish by
 * submitting an empty sync or barrier block. That call returns only once everything queued before
 * it on that queue has run, so results can be read afterwards without extra locking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Semaphore.h"

using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

// Records block runs and notices two blocks of one queue running at once.
struct RunLog {
    std::mutex mutex;
    std::vector<int> order;
    // Counts the blocks currently inside run. A nonzero value on entry means another block of the
    // same queue is still running.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    void run(int id) {
        // fetch_add returns the count before this block entered, so a nonzero result means an
        // overlap. Once raised, the flag stays set.
        if (inside.fetch_add(1) != 0) overlapped = true;
        std::this_thread::sleep_for(50us);
        {
            std::lock_guard lock(mutex);
            order.push_back(id);
        }
        inside.fetch_sub(1);
    }
};

}  // namespace

TEST(SerialQueue, AsyncAndSyncFromManyThreadsRunOneAtATimeInSubmissionOrderPerThread) {
    auto queue = makeSerialQueue("test.serial");
    RunLog log;
    constexpr int kThreads = 4, kPerThread = 200;
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t) {
        // Ids are encoded as t * 1000 + i (thread 2's fifteenth block is 2014), so the check below
        // splits them back with / and %. This needs kPerThread to stay under 1000.
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                int id = t * 1000 + i;
                // Every tenth block (i = 9, 19, ...) uses sync, which mixes blocking submissions
                // into each thread's async stream.
                if (i % 10 == 9)
                    queue->sync([&] { log.run(id); });
                else
                    queue->async([&, id] { log.run(id); });
            }
        });
    }
    for (auto& thread : submitters) thread.join();
    queue->sync([] {});
    ASSERT_EQ(log.order.size(), static_cast<size_t>(kThreads * kPerThread));
    EXPECT_FALSE(log.overlapped);
    // Holds the last index seen per thread. Starting at -1 lets index 0 pass the first
    // strictly-greater check.
    std::vector<int> last(kThreads, -1);
    for (int id : log.order) {
        int t = id / 1000, i = id % 1000;
        EXPECT_GT(i, last[static_cast<size_t>(t)]) << "thread " << t << " out of order";
        last[static_cast<size_t>(t)] = i;
    }
}

TEST(SerialQueue, SyncRunsOnCallerAfterEarlierAsyncBlocksAndKnowsItsQueue) {
    auto queue = makeSerialQueue("test.serial");
    std::vector<int> order;
    Semaphore gate(0);
    // This block stays stuck on the semaphore until the releaser thread signals. The sync below is
    // therefore submitted while the queue is busy and must wait behind both async blocks.
    queue->async([&] {
        gate.wait();
        order.push_back(1);
    });
    queue->async([&] { order.push_back(2); });
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        gate.signal();
    });
    auto caller = std::this_thread::get_id();
    bool onCaller = false, current = false;
    // The sync block must see 1 and 2 already pushed, must run on this thread rather than a
    // worker, and must report the queue as current while inside it.
    queue->sync([&] {
        order.push_back(3);
        onCaller = std::this_thread::get_id() == caller;
        current = queue->isCurrent();
    });
    releaser.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(onCaller);
    EXPECT_TRUE(current);
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_EQ(queue->label(), "test.serial");
}

TEST(SerialQueue, SuspendHoldsQueuedBlocksUntilResume) {
    auto queue = makeSerialQueue("test.serial");
    std::atomic<int> ran{0};
    // Suspensions nest, so two suspends need two resumes before the queued block may run.
    queue->suspend();
    queue->suspend();
    queue->async([&] { ++ran; });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ran, 0);
    queue->resume();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ran, 0) << "suspensions nest";
    queue->resume();
    queue->sync([] {});
    EXPECT_EQ(ran, 1);
}

TEST(ConcurrentQueue, RunsBlocksAtOnceAndBarrierRunsAloneBetweenThem) {
    auto queue = makeConcurrentQueue("test.concurrent");
    // Two blocks that can only finish when both run at the same time.
    Semaphore a(0), b(0);
    std::atomic<bool> bothMet{false};
    std::atomic<int> before{0}, after{0};
    std::atomic<bool> barrierSawAllBefore{false}, barrierSawNoneAfter{false};
    // Each block signals the other's semaphore and then waits on its own. Both succeed only if the
    // queue runs them side by side, and the 5 s timeouts keep a one-at-a-time run from hanging.
    queue->async([&] {
        a.signal();
        if (b.wait(5s)) bothMet = true;
        ++before;
    });
    queue->async([&] {
        b.signal();
        a.wait(5s);
        ++before;
    });
    // The 10 ms sleep gives the four later blocks time to start if the barrier failed to hold them
    // back.
    queue->asyncBarrier([&] {
        barrierSawAllBefore = before == 2;
        std::this_thread::sleep_for(10ms);
        barrierSawNoneAfter = after == 0;
    });
    Group group;
    for (int i = 0; i < 4; ++i) group.async(queue, [&] { ++after; });
    ASSERT_TRUE(group.wait(5s));
    EXPECT_TRUE(bothMet);
    EXPECT_TRUE(barrierSawAllBefore);
    EXPECT_TRUE(barrierSawNoneAfter);
    EXPECT_EQ(after, 4);
}

TEST(ConcurrentQueue, SyncBarrierWaitsForRunningBlocksAndSuspendHoldsNewOnes) {
    auto queue = makeConcurrentQueue("test.concurrent");
    std::atomic<bool> slowDone{false};
    queue->async([&] {
        std::this_thread::sleep_for(30ms);
        slowDone = true;
    });
    bool sawSlowDone = false;
    // The barrier waits for the 30 ms block that is already running, so slowDone is true when its
    // body reads it.
    queue->syncBarrier([&] { sawSlowDone = slowDone.load(); });
    EXPECT_TRUE(sawSlowDone);

    std::atomic<int> ran{0};
    queue->suspend();
    queue->async([&] { ++ran; });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ran, 0);
    queue->resume();
    queue->syncBarrier([] {});
    EXPECT_EQ(ran, 1);
}

TEST(GlobalQueue, SameObjectPerClassAndSyncRunsOnCaller) {
    EXPECT_EQ(globalQueue(), globalQueue(QoS::Default));
    EXPECT_NE(globalQueue(QoS::Background), globalQueue(QoS::Default));
    EXPECT_EQ(globalQueue(QoS::Utility)->qos(), QoS::Utility);
    auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    globalQueue()->sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
}

TEST(Group, NotifyRunsOnceAfterLastLeaveAndWaitReportsTimeout) {
    Group group;
    auto queue = makeSerialQueue("test.group");
    std::atomic<int> notified{0};
    // Two enters need two leaves. The notify block is registered while the count is 2 and must run
    // only when the count reaches zero.
    group.enter();
    group.enter();
    group.notify(queue, [&] { ++notified; });
    // A 0 ms wait polls without blocking; both waits fail while entries remain.
    EXPECT_FALSE(group.wait(0ms));
    EXPECT_FALSE(group.wait(10ms));
    group.leave();
    queue->sync([] {});
    EXPECT_EQ(notified, 0);
    group.leave();
    EXPECT_TRUE(group.wait(0ms));
    queue->sync([] {});
    EXPECT_EQ(notified, 1);
    group.leave();  // unbalanced: ignored, the count stays at zero
    // The count is already zero here, so this notify block is scheduled at once.
    group.notify(queue, [&] { ++notified; });
    queue->sync([] {});
    EXPECT_EQ(notified, 2);
}

TEST(Semaphore, CountsSignalsAndTimesOut) {
    // Starting at 1, one wait succeeds and later ones time out whether polled or given 10 ms. The
    // two signals that follow bank two successful waits.
    Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0ms));
    EXPECT_FALSE(semaphore.wait(0ms));
    EXPECT_FALSE(semaphore.wait(10ms));
    semaphore.signal();
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0ms));
    EXPECT_TRUE(semaphore.wait(10ms));
    std::thread later([&] {
        std::this_thread::sleep_for(10ms);
        semaphore.signal();
    });
    semaphore.wait();
    later.join();
}

TEST(After, DeliversOnTheQueueOnceTheDelayHasPassed) {
    auto queue = makeSerialQueue("test.after");
    auto start = std::chrono::steady_clock::now();
    Semaphore done(0);
    std::atomic<bool> onQueue{false};
    std::chrono::steady_clock::duration elapsed{};
    // The block must run no earlier than its 30 ms delay and on the target queue. The 0 ms after
    // submitted next must also run, which the final sync confirms by draining the queue.
    after(30ms, queue, [&] {
        elapsed = std::chrono::steady_clock::now() - start;
        onQueue = queue->isCurrent();
        done.signal();
    });
    std::vector<int> order;
    after(0ms, queue, [&] { order.push_back(1); });
    ASSERT_TRUE(done.wait(5s));
    EXPECT_GE(elapsed, 30ms);
    EXPECT_TRUE(onQueue);
    queue->sync([] {});
    EXPECT_EQ(order, std::vector<int>{1});
}
