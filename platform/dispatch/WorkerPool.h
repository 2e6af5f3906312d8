#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

#include "platform/dispatch/QoS.h"

namespace platform::dispatch {

class Queue;

// The one elastic thread pool behind every global, serial and concurrent queue.
//
// It keeps about as many workers running as the process may use processors. When work waits and
// no worker is free, it adds a thread if fewer than that many are actually running: a worker
// blocked in a dispatch wait (sync, semaphore, group) says so itself, and a monitor looks at the
// scheduler state of the others, so walks, child-process waits and sleeps don't starve the pool.
// Global work is bounded by maxThreads(); the drains of private queues may go beyond it (up to a
// hard limit) on threads that serve only them, so a pool full of global jobs that wait for a serial
// queue can't deadlock. Threads beyond the target retire after being idle for a while.
class WorkerPool {
public:
    static WorkerPool& shared();

    // `overcommit` marks the drain of a private queue (see above).
    void submit(QoS qos, bool overcommit, std::function<void()> job);

    // Marks the calling pool worker as blocked while the object lives; no effect on other threads.
    class BlockingScope {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

    private:
        bool active_ = false;
    };

    struct Stats {
        std::size_t threads = 0;
        std::size_t overcommitThreads = 0;
        std::size_t idle = 0;
        std::size_t blocked = 0;
        std::size_t pending = 0;
        std::size_t peakThreads = 0;
    };
    Stats stats();

    std::size_t runningTarget() const { return runningTarget_; }
    std::size_t maxThreads() const { return maxThreads_; }
    std::size_t hardMaxThreads() const { return hardMaxThreads_; }

private:
    WorkerPool();

    struct Worker {
        bool overcommitOnly = false;
        int tid = 0;          // written once by the worker before it takes work
        bool blocked = false;  // guarded by mutex_
    };
    struct Lane {
        std::condition_variable wake;
        std::size_t threads = 0;  // all guarded by mutex_
        std::size_t idle = 0;
        std::size_t wakeups = 0;  // notifications sent but not yet taken by an idle worker
        std::size_t available() const { return idle > wakeups ? idle - wakeups : 0; }
    };

    std::size_t pendingLocked(bool overcommitOnly) const;
    std::function<void()> popLocked(bool overcommitOnly);
    bool wakeIdleLocked(bool overcommit);
    void maybeSpawnLocked(std::size_t running);
    void spawnLocked(bool overcommitOnly);
    void workerMain(Worker* self);
    void monitorMain();
    std::size_t busyLocked() const;
    void resetAfterFork();

    std::mutex mutex_;
    std::condition_variable monitorWake_;
    std::array<std::deque<std::function<void()>>, kQoSCount> global_;      // guarded by mutex_
    std::array<std::deque<std::function<void()>>, kQoSCount> overcommit_;  // guarded by mutex_
    std::list<Worker> workers_;                                            // guarded by mutex_
    Lane normal_;
    Lane extra_;
    std::size_t blocked_ = 0;         // guarded by mutex_
    std::size_t peak_ = 0;            // guarded by mutex_
    bool monitorRunning_ = false;     // guarded by mutex_
    std::size_t runningTarget_;
    std::size_t maxThreads_;
    std::size_t hardMaxThreads_;
    std::chrono::milliseconds idleRetire_{2000};
};

// The queues whose blocks the calling thread is running, innermost first.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const Queue* queue);
    ~CurrentQueueScope();
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;
    static bool isCurrent(const Queue* queue);

private:
    const Queue* queue_;
    const CurrentQueueScope* outer_;
};

}  // namespace platform::dispatch
