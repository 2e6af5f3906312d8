/*
 * Holds a FIFO of blocks for the host's main thread: async appends and calls the host wake-up only
 * when none is pending, drain runs a batch and clears that flag, and runUntil lets a thread pump
 * the queue itself until a condition holds. A sync from another thread posts its block and waits
 * on a Handoff.
 */
#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Handoff.h"
#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {

void MainQueue::async(std::function<void()> block) {
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(block));
        // Only threads sleeping in runUntil listen on posted_, so the notify is skipped when there
        // are none.
        if (waiters_ > 0) posted_.notify_all();
        if (!wakeupPending_ && wakeup_) {
            wakeupPending_ = true;
            wakeup = wakeup_;
        }
    }
    // The wake-up runs outside the lock, so it may post or drain without deadlocking.
    if (wakeup) wakeup();
}

void MainQueue::sync(const std::function<void()>& block) {
    if (isMainThread()) {
        CurrentQueueScope scope(this);
        block();
        return;
    }
    Handoff done;
    // Capturing by reference holds because the caller stays in done.wait until Signal grants,
    // which happens also when the block throws.
    async([&block, &done] {
        struct Signal {
            Handoff& done;
            ~Signal() { done.grant(); }
        } signal{done};
        block();
    });
    done.wait();
}

std::size_t MainQueue::drain(std::size_t maxBatch) {
    std::vector<std::function<void()>> batch;
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        wakeupPending_ = false;
        std::size_t count = std::min(maxBatch, items_.size());
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        // Blocks left over (or posted by this batch) need another turn of the host's loop.
        if (!items_.empty() && wakeup_) {
            wakeupPending_ = true;
            wakeup = wakeup_;
        }
    }
    if (wakeup) wakeup();
    CurrentQueueScope scope(this);
    for (auto& block : batch) {
        block();
        // Each block's captures are released right after it runs, not when the whole batch ends.
        block = nullptr;
    }
    return batch.size();
}

void MainQueue::setWakeup(std::function<void()> wakeup) {
    bool wakeNow;
    {
        std::lock_guard lock(mutex_);
        wakeup_ = std::move(wakeup);
        wakeupPending_ = wakeup_ && !items_.empty();
        wakeNow = wakeupPending_;
    }
    if (wakeNow) {
        std::function<void()> copy;
        {
            std::lock_guard lock(mutex_);
            copy = wakeup_;
        }
        if (copy) copy();
    }
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // `done` may turn true through work of other threads that posts nothing here.
    const auto recheck = std::chrono::milliseconds(2);
    for (;;) {
        if (done()) return true;
        if (drain(SIZE_MAX) > 0) continue;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        std::unique_lock lock(mutex_);
        if (!items_.empty()) continue;
        ++waiters_;
        // Sleeps at most 2 ms so `done` is checked again; e.g. with 5 ms left it wakes after 2 ms,
        // or sooner if async posts.
        posted_.wait_until(lock, std::min(deadline, now + recheck));
        --waiters_;
    }
}

}  // namespace platform::dispatch
