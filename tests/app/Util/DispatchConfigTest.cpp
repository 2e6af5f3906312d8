/*
 * Tests the shared dispatch configuration: the queues its copies hold, and the group that gathers
 * the work pieces before a completion runs on the main queue. The completion test uses
 * runMainUntil, which serves the main queue on the test thread until a condition holds or a time
 * limit passes. Without that call, nothing sent to the main queue would run.
 */
#include "Util/DispatchConfig.h"

#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

// Two threads ask for the instance at the same moment and must get the same address.
TEST(DispatchConfig, OneSharedInstanceWhoseCopiesShareTheirQueues) {
    DispatchConfig* seen[2] = {nullptr, nullptr};
    std::thread first([&] { seen[0] = &DispatchConfig::shared(); });
    std::thread second([&] { seen[1] = &DispatchConfig::shared(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    const DispatchConfig copy = DispatchConfig::shared();
    // Copies hold the same queue handles, so a copy that is scheduled onto still reaches the
    // shared queues.
    EXPECT_EQ(copy.scanQueue, DispatchConfig::shared().scanQueue);
    EXPECT_EQ(copy.extensionScanQueue->label(), "ExtensionScanQuene");
    EXPECT_EQ(copy.similarFinderScanQueue->label(), "SimilarFinderScanQueue");
}

TEST(DispatchConfig, GroupCompletionRunsOnTheMainQueueAfterEveryPiece) {
    // A copy of the shared group. The later notify on the shared group waits for no pieces, so
    // these eight pieces must also be finished by then.
    auto group = DispatchConfig::shared().dataHandlerGroup;
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i) group.async(platform::dispatch::globalQueue(), [&] { ++done; });
    bool finished = false;
    bool onMain = false;
    int doneAtCompletion = -1;
    // The completion records which thread it ran on and how many pieces had finished by then. It
    // must see all 8.
    group.notify(platform::dispatch::mainQueue(), [&] {
        finished = true;
        onMain = platform::dispatch::isMainThread();
        doneAtCompletion = done;
    });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return finished; }, 5s));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(doneAtCompletion, 8);

    // With no pieces the completion comes at once.
    bool empty = false;
    // No pieces are waiting here, because all eight finished above, so this completion runs as
    // soon as the main queue is served.
    DispatchConfig::shared().dataHandlerGroup.notify(platform::dispatch::mainQueue(), [&] { empty = true; });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return empty; }, 5s));
}
