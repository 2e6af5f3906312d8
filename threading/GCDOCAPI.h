#pragma once

#include <functional>

#include "platform/dispatch/Queue.h"

namespace threadloom {

class GCDOCAPI {
public:
    // Submits `block` as a barrier of `queue` and returns at once.
    static void runBarrierAsync(const platform::dispatch::QueuePtr& queue, std::function<void()> block);
};

}  // namespace threadloom
