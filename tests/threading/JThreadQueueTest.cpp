/*
 * Tests JThreadQueue, whose registered jobs get numbers from a counter that the tests show is
 * shared between queues. runAllThread runs the registered jobs one at a time in order and then
 * calls finish once. runInIndex starts one job on a fresh worker. cancelRunningThread lets a
 * running job end and discards the queue's jobs, including during a runAllThread pass. Semaphores
 * hold a job mid-run to fix each race window, and eventually() polls for state that other threads
 * reach.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "Eventually.h"
#include "platform/dispatch/Semaphore.h"
#include "threading/JThreadQueue.h"

using threadloom::JThreadQueue;
using threadloom::JThreadSatefy;
using platform::dispatch::Semaphore;
using namespace std::chrono_literals;

TEST(JThreadQueue, NumbersAreProcessWideAndRunAllRunsThemInOrderOneAtATime) {
    auto first = JThreadQueue::create();
    auto second = JThreadQueue::create();
    std::mutex mutex;
    std::vector<std::int64_t> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // Each job flags an overlap if another job is inside when it enters, and it sleeps 3 ms to
    // widen that window. It then appends its number to order under the mutex.
    auto job = [&](std::int64_t* number) {
        return [&, number] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            std::this_thread::sleep_for(3ms);
            {
                std::lock_guard lock(mutex);
                order.push_back(*number);
            }
            inside.fetch_sub(1);
        };
    };
    // Each job reads its number through a pointer into this array when it runs. createThreads
    // fills in the slot as it returns, before any job starts.
    std::int64_t numbers[6];
    numbers[0] = first->createThreads([] {});
    numbers[1] = second->createThreads([] {});
    numbers[2] = first->createThreads([] {});
    // The numbers 1, 2 and 3 rise across the two queues, so the counter is not per queue; the
    // three jobs below then get 4, 5 and 6.
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_EQ(numbers[2], 3);
    auto queue = JThreadQueue::create();
    for (int i = 3; i < 6; ++i) numbers[i] = queue->createThreads(job(&numbers[i]));

    std::atomic<int> finishes{0};
    std::vector<std::int64_t> orderAtFinish;
    queue->runAllThread(
        [&] {
            std::lock_guard lock(mutex);
            orderAtFinish = order;
            ++finishes;
        },
        [](JThreadSatefy::THREADRUNERROR) { ADD_FAILURE() << "nothing was running"; });
    ASSERT_TRUE(eventually([&] { return finishes == 1; }));
    // The order is snapshotted inside finish, which proves that all three jobs ended, in
    // registration order, before finish ran.
    EXPECT_EQ(orderAtFinish, (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(queue->registeredJobs().empty());
    EXPECT_EQ(queue->threadFinish(), (std::vector<std::int64_t>{4, 5, 6}));
    // The extra 10 ms wait catches a second, late call to finish.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(finishes, 1);
}

TEST(JThreadQueue, RunAllWithNothingRegisteredFinishesAtOnceOnAGlobalThread) {
    auto queue = JThreadQueue::create();
    std::atomic<bool> finished{false}, onGlobal{false};
    queue->runAllThread(
        [&] {
            // Even with nothing registered, finish is expected to run on the global dispatch
            // queue.
            onGlobal = platform::dispatch::globalQueue()->isCurrent();
            finished = true;
        },
        {});
    ASSERT_TRUE(eventually([&] { return finished.load(); }));
    EXPECT_TRUE(onGlobal);
}

TEST(JThreadQueue, RunInIndexRunsThatJobOnceOnAFreshWorkerEachTime) {
    auto queue = JThreadQueue::create();
    EXPECT_FALSE(queue->isFinish()) << "not started";
    // A number never handed out returns false, and so does an unstarted queue that reports not
    // finished.
    EXPECT_FALSE(queue->runInIndex(999));
    std::atomic<int> runsA{0}, runsB{0};
    auto a = queue->createThreads([&] { ++runsA; });
    auto b = queue->createThreads([&] { ++runsB; });
    ASSERT_TRUE(queue->runInIndex(a));
    ASSERT_TRUE(eventually([&] { return queue->isFinish(); }));
    // Once a has run, it moves from the registered list to the finished list, and b stays
    // registered.
    EXPECT_EQ(queue->threadFinish(), std::vector<std::int64_t>{a});
    EXPECT_EQ(queue->registeredJobs(), std::vector<std::int64_t>{b});
    EXPECT_FALSE(queue->runInIndex(a)) << "an ended job is no longer registered";

    ASSERT_TRUE(queue->runInIndex(b));
    ASSERT_TRUE(eventually([&] { return queue->threadFinish().size() == 2; }));
    ASSERT_TRUE(eventually([&] { return queue->isFinish(); })) << "the new worker ends too";
    EXPECT_EQ(runsA, 1);
    EXPECT_EQ(runsB, 1);
    // After both runs, the test expects threadIndex() to be b, the job that ran last.
    EXPECT_EQ(queue->threadIndex(), b);
}

TEST(JThreadQueue, QuickSuccessiveStartsRunEveryJobExactlyOnce) {
    auto queue = JThreadQueue::create();
    std::atomic<int> runs[8] = {};
    std::vector<std::int64_t> numbers;
    for (int i = 0; i < 8; ++i) numbers.push_back(queue->createThreads([&, i] { ++runs[i]; }));
    // Eight starts in quick succession must each run their own job exactly once, with none lost or
    // repeated.
    for (auto number : numbers) ASSERT_TRUE(queue->runInIndex(number));
    ASSERT_TRUE(eventually([&] { return queue->threadFinish().size() == 8; }));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(runs[i], 1) << "job " << i;
}

TEST(JThreadQueue, RunAllWhileAJobRunsFailsFastAndCancelLetsTheJobEnd) {
    auto queue = JThreadQueue::create();
    Semaphore inside(0), leave(0);
    std::atomic<bool> longJobEnded{false};
    auto slow = queue->createThreads([&] {
        inside.signal();
        leave.wait();
        longJobEnded = true;
    });
    std::atomic<int> otherRuns{0};
    queue->createThreads([&] { ++otherRuns; });
    ASSERT_TRUE(queue->runInIndex(slow));
    inside.wait();

    std::vector<JThreadSatefy::THREADRUNERROR> failures;
    bool finishCalled = false;
    queue->runAllThread([&] { finishCalled = true; },
                        [&](JThreadSatefy::THREADRUNERROR e) { failures.push_back(e); });
    // The error arrives before runAllThread returns: UNKOWN while the slow job runs, and finish is
    // never called.
    EXPECT_EQ(failures, std::vector<JThreadSatefy::THREADRUNERROR>{JThreadSatefy::THREADRUNERROR::UNKOWN});

    // The cancel runs on another thread because it waits for the slow job. The 10 ms sleep lets it
    // begin before leave lets that job end.
    std::thread canceller([&] { queue->cancelRunningThread(); });
    std::this_thread::sleep_for(10ms);
    leave.signal();
    canceller.join();
    EXPECT_TRUE(longJobEnded);
    EXPECT_TRUE(queue->registeredJobs().empty());
    EXPECT_TRUE(queue->threadFinish().empty());
    // After the cancel, both lists are empty, the second job never ran, and the queue holds a
    // fresh, unstarted worker.
    EXPECT_FALSE(queue->isFinish()) << "a new, unstarted worker";
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(finishCalled);
    EXPECT_EQ(otherRuns, 0);
}

// Whether the cancel or the pass takes the lock first once the running job ends is up to the
// scheduler; either way the pass must end, exactly once, and not wait for a forgotten job.
TEST(JThreadQueue, CancelDuringARunAllPassEndsItWithOneFinish) {
    auto queue = JThreadQueue::create();
    Semaphore inside(0), leave(0);
    std::atomic<int> laterRuns{0};
    queue->createThreads([&] {
        inside.signal();
        leave.wait();
    });
    queue->createThreads([&] { ++laterRuns; });
    std::atomic<int> finishes{0};
    // The pass starts the first job, which holds inside leave.wait() while the cancel begins.
    queue->runAllThread([&] { ++finishes; }, {});
    inside.wait();
    std::thread canceller([&] { queue->cancelRunningThread(); });
    std::this_thread::sleep_for(5ms);
    leave.signal();
    canceller.join();
    ASSERT_TRUE(eventually([&] { return finishes == 1; }));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(finishes, 1);
    // The second job may start once, or not at all, depending on whether the pass or the cancel
    // gets the lock first.
    EXPECT_LE(laterRuns, 1);
    EXPECT_TRUE(queue->registeredJobs().empty());
}
