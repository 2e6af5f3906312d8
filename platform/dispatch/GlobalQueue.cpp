/*
 * Sends async blocks to the shared pool's non-overcommit lane at this queue's QoS and marks each
 * as running on this queue; sync runs the block inline on the caller's thread.
 */
#include "platform/dispatch/GlobalQueue.h"

#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {

void GlobalQueue::async(std::function<void()> block) {
    WorkerPool::shared().submit(qos(), false, [this, block = std::move(block)] {
        CurrentQueueScope scope(this);  // global queues live for the whole process
        block();
    });
}

void GlobalQueue::sync(const std::function<void()>& block) {
    CurrentQueueScope scope(this);
    block();
}

}  // namespace platform::dispatch
