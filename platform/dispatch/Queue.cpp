/*
 * Answers isCurrent by walking the calling thread's chain of current-queue scopes.
 */
#include "platform/dispatch/Queue.h"

#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {

bool Queue::isCurrent() const { return CurrentQueueScope::isCurrent(this); }

}  // namespace platform::dispatch
