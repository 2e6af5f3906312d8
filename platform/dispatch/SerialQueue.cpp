/*
 * Runs blocks one at a time through an ownership flag: whoever holds owned_, a pool drain or a
 * sync caller, alone runs the queue's work. async appends and schedules a drain on the overcommit
 * lane; a drain runs up to kDrainBatch blocks, then resubmits itself or hands ownership to a
 * waiting sync caller, who gives it back through releaseOwnership.
 */
#include "platform/dispatch/SerialQueue.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/Handoff.h"
#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {
namespace {
// Blocks run per drain before the thread goes back to the pool, so one busy queue can't hold a
// worker for ever while other work waits.
constexpr int kDrainBatch = 128;
}  // namespace

void SerialQueue::scheduleLocked() {
    // Nothing is scheduled while a drain or sync caller already owns the queue, while it is
    // suspended, or when it is empty.
    if (owned_ || suspended_ > 0 || items_.empty()) return;
    owned_ = true;
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    WorkerPool::shared().submit(qos(), true, [self] { self->drain(); });
}

void SerialQueue::async(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    items_.push_back(Item{std::move(block)});
    scheduleLocked();
}

void SerialQueue::drain() {
    CurrentQueueScope scope(this);
    for (int run = 0;; ++run) {
        std::unique_lock lock(mutex_);
        if (suspended_ > 0 || items_.empty()) {
            owned_ = false;
            return;
        }
        // Ownership stays set and passes to the new job, so no second drain can start; e.g. 200
        // queued blocks run as 128, then 72.
        if (run == kDrainBatch) {
            auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
            WorkerPool::shared().submit(qos(), true, [self] { self->drain(); });
            return;
        }
        Item item = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        // owned_ stays true: the sync caller now holds the queue and releases it after its block.
        if (item.turn) {
            item.turn->grant();  // the queue now belongs to the waiting caller
            return;
        }
        item.block();
    }
}

void SerialQueue::releaseOwnership() {
    std::lock_guard lock(mutex_);
    owned_ = false;
    scheduleLocked();
}

void SerialQueue::sync(const std::function<void()>& block) {
    if (isCurrent()) {
        std::fprintf(stderr, "dispatch: sync onto serial queue \"%s\" from its own block\n", label().c_str());
        std::abort();
    }
    Handoff turn;
    std::unique_lock lock(mutex_);
    // An idle queue is taken at once and the block runs without any pool thread.
    if (!owned_ && suspended_ == 0 && items_.empty()) {
        owned_ = true;
        lock.unlock();
    } else {
        items_.push_back(Item{{}, &turn});
        scheduleLocked();
        lock.unlock();
        turn.wait();
    }
    // Runs on every exit, including a throwing block, and schedules a drain for items queued
    // meanwhile.
    struct Release {
        SerialQueue* queue;
        ~Release() { queue->releaseOwnership(); }
    } release{this};
    CurrentQueueScope scope(this);
    block();
}

void SerialQueue::suspend() {
    std::lock_guard lock(mutex_);
    ++suspended_;
}

void SerialQueue::resume() {
    std::lock_guard lock(mutex_);
    if (suspended_ > 0) --suspended_;
    scheduleLocked();
}

}  // namespace platform::dispatch
