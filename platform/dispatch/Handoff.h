#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {

// One-shot signal from a queue to a thread that waits in `sync` for its turn or its block.
class Handoff {
public:
    void grant() {
        std::lock_guard lock(mutex_);
        granted_ = true;
        ready_.notify_one();
    }
    void wait() {
        WorkerPool::BlockingScope blocking;
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return granted_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    bool granted_ = false;  // guarded by mutex_
};

}  // namespace platform::dispatch
