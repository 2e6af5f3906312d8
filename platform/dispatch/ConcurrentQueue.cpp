/*
 * Schedules a concurrent queue's items under one mutex: each submit, finish or resume takes the
 * startable front of the deque, then starts those items outside the lock. Plain blocks go to the
 * shared worker pool. A sync caller's placeholder is only granted its turn; that caller runs its
 * block on its own thread and reports the end through finished, just like a pool block does.
 */
#include "platform/dispatch/ConcurrentQueue.h"

#include "platform/dispatch/Handoff.h"
#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {

// Stops at a barrier while blocks still run. A barrier that can start is taken alone, so nothing
// behind it starts until it finishes. Suspension stops new items from starting but does not stop
// running ones.
std::vector<ConcurrentQueue::Item> ConcurrentQueue::takeStartableLocked() {
    std::vector<Item> startable;
    while (suspended_ == 0 && !barrierRunning_ && !items_.empty()) {
        Item& front = items_.front();
        if (front.barrier) {
            if (running_ > 0) break;
            barrierRunning_ = true;
            startable.push_back(std::move(front));
            items_.pop_front();
            break;
        }
        ++running_;
        startable.push_back(std::move(front));
        items_.pop_front();
    }
    return startable;
}

void ConcurrentQueue::start(std::vector<Item> items) {
    auto self = std::static_pointer_cast<ConcurrentQueue>(shared_from_this());
    for (auto& item : items) {
        // The placeholder was already counted in running_ or barrierRunning_. Granting it wakes
        // the waiting caller, which later calls finished itself.
        if (item.turn) {
            item.turn->grant();
            continue;
        }
        bool barrier = item.barrier;
        WorkerPool::shared().submit(qos(), false, [self, block = std::move(item.block), barrier] {
            {
                CurrentQueueScope scope(self.get());
                block();
            }
            self->finished(barrier);
        });
    }
}

void ConcurrentQueue::finished(bool barrier) {
    std::unique_lock lock(mutex_);
    if (barrier)
        barrierRunning_ = false;
    else
        --running_;
    auto startable = takeStartableLocked();
    lock.unlock();
    if (!startable.empty()) start(std::move(startable));
}

void ConcurrentQueue::submit(std::function<void()> block, bool barrier) {
    std::unique_lock lock(mutex_);
    items_.push_back(Item{std::move(block), barrier});
    auto startable = takeStartableLocked();
    lock.unlock();
    if (!startable.empty()) start(std::move(startable));
}

void ConcurrentQueue::runSync(const std::function<void()>& block, bool barrier) {
    Handoff turn;
    std::unique_lock lock(mutex_);
    items_.push_back(Item{{}, barrier, &turn});
    auto startable = takeStartableLocked();
    lock.unlock();
    if (!startable.empty()) start(std::move(startable));
    turn.wait();
    // The destructor calls finished even if block throws, so the running count or barrier flag is
    // always released.
    struct Finish {
        ConcurrentQueue* queue;
        bool barrier;
        ~Finish() { queue->finished(barrier); }
    } finish{this, barrier};
    CurrentQueueScope scope(this);
    block();
}

void ConcurrentQueue::suspend() {
    std::lock_guard lock(mutex_);
    ++suspended_;
}

void ConcurrentQueue::resume() {
    std::unique_lock lock(mutex_);
    // Extra resumes are ignored, so the count never goes negative.
    if (suspended_ > 0) --suspended_;
    auto startable = takeStartableLocked();
    lock.unlock();
    if (!startable.empty()) start(std::move(startable));
}

}  // namespace platform::dispatch
