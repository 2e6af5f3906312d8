/*
 * Keeps a map of numbered blocks and starts each one on its own detached std::thread. That thread
 * takes the queue's mutex before running the block, so jobs never overlap. An ended job's number
 * is appended to threadFinish_ and wakes jobEnded_. runAllThread waits on this to start jobs one
 * by one, and cancelRunningThread bumps a generation counter that stops such a pass.
 */
#include "threading/JThreadQueue.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WorkerPool.h"

namespace threadloom {
namespace {
std::atomic<std::int64_t> threadQueueIndex{0};
}

std::shared_ptr<JThreadQueue> JThreadQueue::create() { return std::shared_ptr<JThreadQueue>(new JThreadQueue()); }

std::int64_t JThreadQueue::createThreads(Block block) {
    std::lock_guard lock(lock_);
    // Numbers come from the shared counter, so two queues never hand out the same one.
    std::int64_t index = ++threadQueueIndex;
    threadBlocks_[index] = std::move(block);
    return index;
}

// Each start hands the worker its own job number, so two quick starts can't both run the later
// job and skip the earlier one.
void JThreadQueue::startLocked(std::int64_t index) {
    threadIndex_ = index;
    // A Worker that was already started is replaced, so isFinish reports on the newest start only.
    if (thread_->started) thread_ = std::make_shared<Worker>();
    auto worker = thread_;
    worker->started = true;
    auto self = shared_from_this();
    try {
        std::thread([self, worker, index] {
            self->runThread(index);
            // Set after runThread has released the lock, so isFinish can lag behind threadFinish_
            // for a moment.
            worker->finished = true;
        }).detach();
    } catch (const std::system_error&) {
        // No thread: record the job as ended so nobody waits for it.
        threadFinish_.push_back(index);
        worker->finished = true;
        jobEnded_.notify_all();
    }
}

void JThreadQueue::runThread(std::int64_t index) {
    std::lock_guard lock(lock_);
    auto found = threadBlocks_.find(index);
    if (found != threadBlocks_.end()) {
        Block block = std::move(found->second);
        // Erased before running, so a second start of the same number finds nothing and just
        // records the number as ended.
        threadBlocks_.erase(found);
        block();
    }
    threadFinish_.push_back(index);
    jobEnded_.notify_all();
}

bool JThreadQueue::runInIndex(std::int64_t index) {
    std::lock_guard lock(lock_);
    if (!threadBlocks_.count(index)) return false;
    startLocked(index);
    return true;
}

bool JThreadQueue::isFinish() const {
    std::lock_guard lock(lock_);
    return thread_->finished;
}

void JThreadQueue::cancelRunningThread() {
    std::lock_guard lock(lock_);
    thread_ = std::make_shared<Worker>();  // a running job goes on; its worker is simply forgotten
    threadBlocks_.clear();
    threadFinish_.clear();
    ++cancelGeneration_;
    jobEnded_.notify_all();
}

void JThreadQueue::runAllThread(Block finish, std::function<void(JThreadSatefy::THREADRUNERROR)> failure) {
    {
        // The try-lock only rejects a call made while the lock is held, as it is during a job. The
        // lock is dropped again before the pass is queued.
        std::unique_lock lock(lock_, std::try_to_lock);
        if (!lock.owns_lock()) {
            if (failure) failure(JThreadSatefy::THREADRUNERROR::UNKOWN);
            return;
        }
    }
    auto self = shared_from_this();
    platform::dispatch::globalQueue()->async([self, finish = std::move(finish)] {
        std::unique_lock lock(self->lock_);
        std::vector<std::int64_t> numbers;
        // Numbers are copied first because each started job erases its own map entry while the
        // pass waits. With jobs 3 and 5 registered, the pass starts 3, waits until 3 is in
        // threadFinish_, then does the same for 5.
        for (const auto& entry : self->threadBlocks_) numbers.push_back(entry.first);  // map: ascending
        std::uint64_t generation = self->cancelGeneration_;
        for (std::int64_t number : numbers) {
            if (self->cancelGeneration_ != generation) break;
            auto ended = [&] {
                return self->cancelGeneration_ != generation ||
                       std::find(self->threadFinish_.begin(), self->threadFinish_.end(), number) !=
                           self->threadFinish_.end();
            };
            self->startLocked(number);
            platform::dispatch::WorkerPool::BlockingScope blocking;
            // The wait releases the lock so the worker can take it; a cancel also satisfies the
            // predicate through the generation.
            self->jobEnded_.wait(lock, ended);
        }
        // finish is called without the lock, so it may use the queue's own methods.
        lock.unlock();
        if (finish) finish();
    });
}

std::vector<std::int64_t> JThreadQueue::registeredJobs() const {
    std::lock_guard lock(lock_);
    std::vector<std::int64_t> numbers;
    for (const auto& entry : threadBlocks_) numbers.push_back(entry.first);
    return numbers;
}

std::vector<std::int64_t> JThreadQueue::threadFinish() const {
    std::lock_guard lock(lock_);
    return threadFinish_;
}

std::optional<std::int64_t> JThreadQueue::threadIndex() const {
    std::lock_guard lock(lock_);
    return threadIndex_;
}

}  // namespace threadloom
