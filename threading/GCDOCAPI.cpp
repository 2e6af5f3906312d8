/*
 * Forwards a block to the queue's own asynchronous barrier submission.
 */
#include "threading/GCDOCAPI.h"

namespace threadloom {

void GCDOCAPI::runBarrierAsync(const platform::dispatch::QueuePtr& queue, std::function<void()> block) {
    queue->asyncBarrier(std::move(block));
}

}  // namespace threadloom
