/*
 * Runs jobs on a shared, self-sizing thread pool. submit queues a job by QoS into the global or
 * overcommit lanes, then wakes an idle worker, spawns one, or starts a monitor thread; workers pop
 * the highest-priority job and retire after idling. Normal workers serve both lanes and extra
 * workers only overcommit jobs. BlockingScope marks a worker as blocked so it stops counting as
 * busy, and the monitor samples worker states from /proc to add threads while queued work is
 * starved.
 */
#include "platform/dispatch/WorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::dispatch {
namespace {

struct WorkerIdentity {
    WorkerPool* pool = nullptr;
    void* worker = nullptr;
};
// Set only on pool worker threads; BlockingScope uses it to find its Worker.
thread_local WorkerIdentity tlsWorker;
thread_local const CurrentQueueScope* tlsInnermostScope = nullptr;

std::size_t usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Honours the process's CPU affinity, falling back to hardware_concurrency and then to 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

// True when the kernel reports the thread as running or ready to run.
bool threadIsRunnable(int tid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/stat", tid);
    FILE* file = std::fopen(path, "re");
    if (!file) return false;
    char buffer[512];
    std::size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    // The command name may hold spaces and parentheses; the state follows the last ')'.
    const char* close = std::strrchr(buffer, ')');
    // 'R' means running; any other state, or a file that can't be opened, counts as not runnable.
    return close && close[1] == ' ' && close[2] == 'R';
}

}  // namespace

WorkerPool& WorkerPool::shared() {
    // Never destroyed: workers may still run while the process exits.
    static WorkerPool* pool = new WorkerPool();
    return *pool;
}

// runningTarget_ is at least 2, maxThreads_ at least 64, and hardMaxThreads_ leaves 448 more for
// overcommit-only threads; e.g. 8 processors give 8, 64 and 512.
WorkerPool::WorkerPool()
    : runningTarget_(std::max<std::size_t>(2, usableProcessors())),
      maxThreads_(std::max<std::size_t>(64, runningTarget_)),
      hardMaxThreads_(maxThreads_ + 448) {
    // The pool lock is held across fork, so the child never inherits it in the middle of an
    // update.
    pthread_atfork([] { shared().mutex_.lock(); }, [] { shared().mutex_.unlock(); },
                   [] { shared().resetAfterFork(); });
}

// Only the forking thread exists in the child: forget the parent's workers and let the pool grow
// again on demand. Queued work stays queued.
void WorkerPool::resetAfterFork() {
    new (&normal_.wake) std::condition_variable();
    new (&extra_.wake) std::condition_variable();
    new (&monitorWake_) std::condition_variable();
    workers_.clear();
    normal_.threads = normal_.idle = normal_.wakeups = 0;
    extra_.threads = extra_.idle = extra_.wakeups = 0;
    blocked_ = 0;
    monitorRunning_ = false;
    mutex_.unlock();
    // If the forking thread was a worker, it is not one in the child.
    if (tlsWorker.pool == this) tlsWorker = {};
}

std::size_t WorkerPool::pendingLocked(bool overcommitOnly) const {
    std::size_t count = 0;
    for (const auto& lane : overcommit_) count += lane.size();
    if (!overcommitOnly)
        for (const auto& lane : global_) count += lane.size();
    return count;
}

std::function<void()> WorkerPool::popLocked(bool overcommitOnly) {
    // Scans from UserInteractive down; within a class overcommit jobs come before global ones, so
    // a lower class waits while any higher one has work.
    for (int qos = 0; qos < kQoSCount; ++qos) {
        auto& own = overcommit_[static_cast<std::size_t>(qos)];
        if (!own.empty()) {
            auto job = std::move(own.front());
            own.pop_front();
            return job;
        }
        auto& global = global_[static_cast<std::size_t>(qos)];
        if (!overcommitOnly && !global.empty()) {
            auto job = std::move(global.front());
            global.pop_front();
            return job;
        }
    }
    return {};
}

std::size_t WorkerPool::busyLocked() const {
    std::size_t all = normal_.threads + extra_.threads;
    std::size_t resting = normal_.idle + extra_.idle + blocked_;
    // Idle and blocked threads don't count as busy; the guard keeps the difference from going
    // below zero.
    return all > resting ? all - resting : 0;
}

bool WorkerPool::wakeIdleLocked(bool overcommit) {
    if (normal_.available() > 0) {
        // wakeups counts notifies not yet taken up by a waiting worker; workerMain lowers it after
        // each wait.
        ++normal_.wakeups;
        normal_.wake.notify_one();
        return true;
    }
    if (overcommit && extra_.available() > 0) {
        ++extra_.wakeups;
        extra_.wake.notify_one();
        return true;
    }
    return false;
}

void WorkerPool::maybeSpawnLocked(std::size_t running) {
    std::size_t overcommitWaiting = pendingLocked(true);
    std::size_t allWaiting = pendingLocked(false);
    // At most one thread per call, only while work is queued and fewer than runningTarget_ workers
    // are busy: normal threads up to maxThreads_ first, then overcommit-only ones up to
    // hardMaxThreads_ in total.
    if (allWaiting == 0 || running >= runningTarget_) return;
    if (normal_.available() > 0) return;
    if (normal_.threads < maxThreads_) {
        spawnLocked(false);
    } else if (overcommitWaiting > 0 && extra_.available() == 0 &&
               normal_.threads + extra_.threads < hardMaxThreads_) {
        spawnLocked(true);
    }
}

void WorkerPool::spawnLocked(bool overcommitOnly) {
    workers_.push_back(Worker{overcommitOnly});
    // The new thread keeps this pointer, so the entry must stay at its address until the worker
    // removes itself.
    Worker* worker = &workers_.back();
    Lane& lane = overcommitOnly ? extra_ : normal_;
    ++lane.threads;
    try {
        std::thread([this, worker] { workerMain(worker); }).detach();
    } catch (const std::system_error&) {
        // When the thread can't start, the counts are rolled back and the job stays queued.
        --lane.threads;
        workers_.pop_back();
        return;
    }
    peak_ = std::max(peak_, normal_.threads + extra_.threads);
}

void WorkerPool::submit(QoS qos, bool overcommit, std::function<void()> job) {
    std::unique_lock lock(mutex_);
    auto& lane = overcommit ? overcommit_ : global_;
    lane[static_cast<std::size_t>(qos)].push_back(std::move(job));
    if (wakeIdleLocked(overcommit)) return;
    // No idle worker took the job, so the pool may spawn one, and if work still waits the monitor
    // watches for starvation.
    maybeSpawnLocked(busyLocked());
    if (pendingLocked(false) > 0) {
        if (!monitorRunning_) {
            monitorRunning_ = true;
            try {
                std::thread([this] { monitorMain(); }).detach();
            } catch (const std::system_error&) {
                monitorRunning_ = false;
            }
        } else {
            monitorWake_.notify_one();
        }
    }
}

void WorkerPool::workerMain(Worker* self) {
    tlsWorker = {this, self};
    std::unique_lock lock(mutex_);
    // Set under the lock; until then the monitor counts this worker as running.
    self->tid = static_cast<int>(gettid());
    Lane& lane = self->overcommitOnly ? extra_ : normal_;
    for (;;) {
        if (auto job = popLocked(self->overcommitOnly)) {
            lock.unlock();
            job();
            job = nullptr;  // captured state is released outside the pool's lock
            lock.lock();
            continue;
        }
        ++lane.idle;
        bool timedOut = lane.wake.wait_for(lock, idleRetire_) == std::cv_status::timeout;
        --lane.idle;
        if (lane.wakeups > 0) --lane.wakeups;
        // Retires only after a full idle period with nothing it could run; normal threads stop
        // only above runningTarget_, so that many stay once started.
        if (timedOut && pendingLocked(self->overcommitOnly) == 0 &&
            (self->overcommitOnly || lane.threads > runningTarget_)) {
            --lane.threads;
            workers_.remove_if([self](const Worker& worker) { return &worker == self; });
            tlsWorker = {};
            return;
        }
    }
}

void WorkerPool::monitorMain() {
    std::unique_lock lock(mutex_);
    auto tick = std::chrono::milliseconds(1);
    std::vector<int> candidates;
    for (;;) {
        auto starved = [this] {
            std::size_t waiting = pendingLocked(false);
            if (waiting == 0 || normal_.available() > 0) return false;
            // Starved when work waits and no normal worker is available, unless all waiting work
            // is overcommit and an extra worker is free.
            return !(waiting == pendingLocked(true) && extra_.available() > 0);
        };
        if (!starved()) {
            tick = std::chrono::milliseconds(1);
            monitorWake_.wait(lock, starved);
        }
        candidates.clear();
        std::size_t running = 0;
        for (const auto& worker : workers_) {
            if (worker.blocked) continue;
            if (worker.tid == 0)
                ++running;  // just started, about to take work
            else
                candidates.push_back(worker.tid);
        }
        // /proc is read without the pool lock, since the reads and the pause between them take a
        // while.
        lock.unlock();
        // A busy worker is caught off the processor now and then (a lock, a page fault); only one
        // that sleeps in both of two looks a moment apart counts as blocked.
        std::vector<int> sleeping;
        for (int tid : candidates)
            if (threadIsRunnable(tid))
                ++running;
            else
                sleeping.push_back(tid);
        if (!sleeping.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            for (int tid : sleeping)
                if (threadIsRunnable(tid)) ++running;
        }
        lock.lock();
        std::size_t before = normal_.threads + extra_.threads;
        if (starved()) maybeSpawnLocked(running);
        bool grew = normal_.threads + extra_.threads > before;
        // Backs off to 1, 2, 4, 8, then 16 ms between checks while no thread is added; a spawn
        // resets it to 1.
        tick = grew ? std::chrono::milliseconds(1) : std::min(tick * 2, std::chrono::milliseconds(16));
        monitorWake_.wait_for(lock, tick);
    }
}

WorkerPool::BlockingScope::BlockingScope() {
    WorkerPool& pool = shared();
    // Only pool workers are counted; on other threads the scope does nothing.
    if (tlsWorker.pool != &pool) return;
    auto* worker = static_cast<Worker*>(tlsWorker.worker);
    std::unique_lock lock(pool.mutex_);
    // Nested scopes on one worker count once; only the outermost sets active_ and undoes it.
    if (worker->blocked) return;
    worker->blocked = true;
    ++pool.blocked_;
    active_ = true;
    // This worker no longer counts as busy, so a replacement may be spawned for waiting work.
    pool.maybeSpawnLocked(pool.busyLocked());
}

WorkerPool::BlockingScope::~BlockingScope() {
    WorkerPool& pool = shared();
    if (!active_ || tlsWorker.pool != &pool) return;
    std::unique_lock lock(pool.mutex_);
    static_cast<Worker*>(tlsWorker.worker)->blocked = false;
    --pool.blocked_;
}

WorkerPool::Stats WorkerPool::stats() {
    std::unique_lock lock(mutex_);
    Stats result;
    result.threads = normal_.threads + extra_.threads;
    result.overcommitThreads = extra_.threads;
    result.idle = normal_.idle + extra_.idle;
    result.blocked = blocked_;
    result.pending = pendingLocked(false);
    result.peakThreads = peak_;
    return result;
}

CurrentQueueScope::CurrentQueueScope(const Queue* queue) : queue_(queue), outer_(tlsInnermostScope) {
    // Scopes nest on the stack: each links to the scope it replaced and restores it on
    // destruction.
    tlsInnermostScope = this;
}

CurrentQueueScope::~CurrentQueueScope() { tlsInnermostScope = outer_; }

bool CurrentQueueScope::isCurrent(const Queue* queue) {
    // Walks outward, so while a block runs a sync onto another queue, the outer queue still counts
    // as current.
    for (const CurrentQueueScope* scope = tlsInnermostScope; scope; scope = scope->outer_)
        if (scope->queue_ == queue) return true;
    return false;
}

}  // namespace platform::dispatch
