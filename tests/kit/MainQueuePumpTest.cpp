/*
 * Checks that, once the pump is installed, blocks queued on the main dispatch queue are run by the
 * Qt event loop. The tests cover three things: blocks queued from a worker thread run on the GUI
 * thread in queue order; a single pass of posted events runs only part of a long queue; and both a
 * Qt-side delayed call and a dispatch delayed call arrive. Each test installs the pump again with
 * its own argument before queuing anything.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/MainQueuePump.h"
#include "platform/dispatch/Dispatch.h"

namespace dispatch = platform::dispatch;
using namespace std::chrono_literals;

TEST(MainQueuePump, BlocksFromWorkerThreadsRunOnTheGuiThreadInOrder) {
    kit::MainQueuePump::install(8);
    std::vector<int> order;
    std::atomic<bool> wrongThread{false};
    const auto gui = QThread::currentThread();
    // Only the blocks touch `order`, and they run on the GUI thread, so the vector is written from
    // one thread and needs no lock.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            dispatch::mainQueue()->async([&, i] {
                if (QThread::currentThread() != gui) wrongThread = true;
                order.push_back(i);
            });
        }
    });
    // Joining first means all 100 blocks are queued before any can drain, so the index check below
    // shows first-in, first-out order rather than a race.
    worker.join();
    // The Qt event loop alone drains the queue: nothing here calls the dispatch pump.
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 100; }, 5000));
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(MainQueuePump, DrainsInBatchesSoOtherEventsInterleave) {
    kit::MainQueuePump::install(4);
    int ran = 0;
    for (int i = 0; i < 40; ++i) dispatch::mainQueue()->async([&] { ++ran; });
    // With 4 passed to install, one delivery of the events posted so far is expected to run some
    // of the 40 blocks, but not all of them.
    QCoreApplication::sendPostedEvents();  // one pass: not everything in one go
    EXPECT_GT(ran, 0);
    EXPECT_LT(ran, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 40; }, 5000));
}

TEST(MainQueuePump, AfterOnMainAndDispatchAfterBothArrive) {
    kit::MainQueuePump::install();
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration qtDelay{};
    bool viaDispatch = false;
    kit::MainQueuePump::afterOnMain(30ms, [&] { qtDelay = std::chrono::steady_clock::now() - start; });
    dispatch::after(10ms, dispatch::mainQueue(), [&] { viaDispatch = dispatch::isMainThread(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return qtDelay.count() > 0 && viaDispatch; }, 5000));
    // The 30 ms delay is measured from `start`. Checking for at least 25 ms leaves 5 ms of slack
    // for timer granularity.
    EXPECT_GE(qtDelay, 25ms);
}
