#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/QoS.h"

namespace platform::dispatch {

// A place to run blocks: the main queue, a global queue of the shared pool, or a serial or
// concurrent queue of our own. Queues are shared by reference; a queue lives while a block of
// it is pending.
class Queue : public std::enable_shared_from_this<Queue> {
public:
    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    virtual void async(std::function<void()> block) = 0;
    // Returns after `block` has run on this queue. Calling it from a block of the same serial
    // queue (or the main queue from the main thread) is a caller's error and aborts.
    virtual void sync(const std::function<void()>& block) = 0;
    // On a concurrent queue a barrier starts when every earlier block has ended and runs alone;
    // on serial and main queues every block already runs alone, so these are plain runs;
    // global queues ignore the barrier, as they can't hold other work back.
    virtual void asyncBarrier(std::function<void()> block) { async(std::move(block)); }
    virtual void syncBarrier(const std::function<void()>& block) { sync(block); }
    // Queued blocks wait while the queue is suspended; running ones go on. Calls nest and must be
    // balanced. Global and main queues can't be suspended: the calls do nothing there.
    virtual void suspend() {}
    virtual void resume() {}

    const std::string& label() const { return label_; }
    QoS qos() const { return qos_; }
    // True while the calling thread runs a block of this queue.
    bool isCurrent() const;

protected:
    Queue(std::string label, QoS qos) : label_(std::move(label)), qos_(qos) {}

private:
    std::string label_;
    QoS qos_;
};

using QueuePtr = std::shared_ptr<Queue>;

}  // namespace platform::dispatch
