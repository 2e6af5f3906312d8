#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

// Counts outstanding work. Copies share one count, so a block may carry the group it leaves.
class Group {
public:
    Group();

    void enter();
    // A leave without a matching enter is ignored (reported on standard error).
    void leave();
    // Submits `block` to `queue` once the count is zero (at once if it is zero now). Each notify
    // runs once.
    void notify(const QueuePtr& queue, std::function<void()> block);
    // Waits until the count is zero; false when `timeout` passed first. A timeout of zero only asks.
    bool wait(std::chrono::milliseconds timeout);
    void wait();
    // enter(), then `block` on `queue`, then leave().
    void async(const QueuePtr& queue, std::function<void()> block);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch
