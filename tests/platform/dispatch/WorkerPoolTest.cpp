#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/WorkerPool.h"

using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

// Each test case runs in its own process, so limiting this one to two processors before the pool
// is first used gives the pool what `taskset -c 0,1` would.
void limitToTwoProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
}

}  // namespace

TEST(WorkerPool, SixtyFourGlobalJobsWaitingOnASerialQueueCompleteOnTwoProcessors) {
    limitToTwoProcessors();
    ASSERT_EQ(WorkerPool::shared().runningTarget(), 2u);
    constexpr int kJobs = 64;
    auto serial = makeSerialQueue("test.merge");
    Semaphore gate(0);
    std::atomic<int> arrived{0}, released{0};
    Group group;
    for (int i = 0; i < kJobs; ++i) {
        group.async(globalQueue(), [&] {
            // Every job holds its pool thread until all of them arrived: only an elastic pool
            // gets that far, and the serial queue needs a thread of its own on top.
            serial->sync([&] {
                if (++arrived == kJobs)
                    serial->async([&] {
                        for (int j = 0; j < kJobs; ++j) gate.signal();
                    });
            });
            if (gate.wait(20s)) ++released;
        });
    }
    ASSERT_TRUE(group.wait(30s));
    EXPECT_EQ(released, kJobs);
    EXPECT_GE(WorkerPool::shared().stats().peakThreads, static_cast<size_t>(kJobs));
    EXPECT_LE(WorkerPool::shared().stats().peakThreads, WorkerPool::shared().hardMaxThreads());
}

TEST(WorkerPool, JobsBlockedInTheKernelGetHelpFromTheMonitor) {
    limitToTwoProcessors();
    // Blocking reads the pool isn't told about, released by a job queued behind them.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    constexpr int kReaders = 16;
    std::atomic<int> read{0};
    Group group;
    for (int i = 0; i < kReaders; ++i)
        group.async(globalQueue(), [&] {
            char byte;
            if (::read(fds[0], &byte, 1) == 1) ++read;
        });
    group.async(globalQueue(), [&] {
        char bytes[kReaders] = {};
        EXPECT_EQ(::write(fds[1], bytes, kReaders), kReaders);
    });
    EXPECT_TRUE(group.wait(20s));
    EXPECT_EQ(read, kReaders);
    close(fds[0]);
    close(fds[1]);
}

TEST(WorkerPool, CpuBoundWorkStaysNearTheProcessorCount) {
    limitToTwoProcessors();
    std::atomic<long> sink{0};
    Group group;
    for (int i = 0; i < 40; ++i)
        group.async(globalQueue(), [&] {
            auto end = std::chrono::steady_clock::now() + 5ms;
            long spins = 0;
            while (std::chrono::steady_clock::now() < end) ++spins;
            sink += spins;
        });
    ASSERT_TRUE(group.wait(30s));
    // Busy workers are never mistaken for blocked ones wholesale; a few extra from sampling noise
    // (a worker caught between time slices) are tolerated.
    auto stats = WorkerPool::shared().stats();
    EXPECT_LE(stats.peakThreads, 8u) << "blocked " << stats.blocked << ", idle " << stats.idle;
}
