/*
 * Tracks outstanding work with one shared count: enter and leave move it, and the leave that
 * brings it to zero wakes every waiter and posts every notify block stored meanwhile. Copies share
 * State through the shared_ptr, so a group copied into a block changes the same count.
 */
#include "platform/dispatch/Group.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {

struct Group::State {
    std::mutex mutex;
    std::condition_variable empty;
    long count = 0;                                                       // guarded by mutex
    std::vector<std::pair<QueuePtr, std::function<void()>>> notifications;  // guarded by mutex
};

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void Group::leave() {
    std::vector<std::pair<QueuePtr, std::function<void()>>> due;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count == 0) {
            std::fprintf(stderr, "dispatch: group left more often than entered\n");
            return;
        }
        // Only the step to zero releases notifications; e.g. with count 2 the first leave returns
        // here and the second empties the list.
        if (--state_->count > 0) return;
        due.swap(state_->notifications);
        state_->empty.notify_all();
    }
    // Notifications are posted after the mutex is released, so no queue's async runs under the
    // group's lock.
    for (auto& [queue, block] : due) queue->async(std::move(block));
}

void Group::notify(const QueuePtr& queue, std::function<void()> block) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool Group::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (state_->count == 0) return true;
    if (timeout.count() <= 0) return false;
    // The group's lock is dropped while BlockingScope takes the pool's lock, so the two are never
    // held together; the predicate rechecks the count afterwards, catching a leave that came in
    // between.
    lock.unlock();
    WorkerPool::BlockingScope blocking;
    lock.lock();
    return state_->empty.wait_for(lock, timeout, [this] { return state_->count == 0; });
}

void Group::wait() {
    std::unique_lock lock(state_->mutex);
    if (state_->count == 0) return;
    lock.unlock();
    WorkerPool::BlockingScope blocking;
    lock.lock();
    state_->empty.wait(lock, [this] { return state_->count == 0; });
}

void Group::async(const QueuePtr& queue, std::function<void()> block) {
    enter();
    // The copied group keeps State alive until the block ends, and the Leave destructor calls
    // leave even when the block throws.
    queue->async([group = *this, block = std::move(block)]() mutable {
        struct Leave {
            Group& group;
            ~Leave() { group.leave(); }
        } leave{group};
        block();
    });
}

}  // namespace platform::dispatch
