#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "threading/JThreadSafety.h"

namespace threadloom {

// Runs numbered jobs on dedicated worker threads, one job per start, one job at a time: the worker
// holds the queue's lock while its job runs. Job numbers come from one process-wide counter.
// A job must not call createThreads, runInIndex or cancelRunningThread of its own queue.
class JThreadQueue : public std::enable_shared_from_this<JThreadQueue> {
public:
    using Block = std::function<void()>;

    // Workers and run-all passes keep the queue alive until they end.
    static std::shared_ptr<JThreadQueue> create();

    // Registers the block (starts nothing) and returns its number.
    std::int64_t createThreads(Block block);
    // Starts a worker for that job; false when no such job is registered. Does not wait.
    bool runInIndex(std::int64_t index);
    // Whether the current worker has ended (false for one not yet started).
    bool isFinish() const;
    // Waits for a running job to end, then forgets every registered and ended job; the next start
    // uses a new worker.
    void cancelRunningThread();
    // While a job runs, `failure` gets UNKOWN at once on the caller's thread and nothing runs.
    // Otherwise returns at once; a global-queue job runs the jobs registered now in ascending
    // order, one after the other, and then calls `finish` there, exactly once. A cancel during the
    // pass ends it early (the cancelled jobs won't run), still with `finish`.
    void runAllThread(Block finish, std::function<void(JThreadSatefy::THREADRUNERROR)> failure);

    // Observers of the tables, each read under the lock.
    std::vector<std::int64_t> registeredJobs() const;
    std::vector<std::int64_t> threadFinish() const;
    std::optional<std::int64_t> threadIndex() const;

private:
    JThreadQueue() = default;
    struct Worker {
        std::atomic<bool> started{false};
        std::atomic<bool> finished{false};
    };
    void startLocked(std::int64_t index);
    void runThread(std::int64_t index);

    mutable std::mutex lock_;
    std::condition_variable jobEnded_;
    std::map<std::int64_t, Block> threadBlocks_;      // guarded by lock_
    std::vector<std::int64_t> threadFinish_;         // guarded by lock_
    std::optional<std::int64_t> threadIndex_ = -1;   // guarded by lock_
    std::shared_ptr<Worker> thread_ = std::make_shared<Worker>();  // guarded by lock_
    std::uint64_t cancelGeneration_ = 0;             // guarded by lock_
};

}  // namespace threadloom
