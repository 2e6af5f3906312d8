#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "threading/JThreadSafety.h"

namespace threadloom {

// Bounds the resubmissions of a retrying guarded run.
struct RetryPolicy {
    int maxAttempts = 100;               // submissions in all, the first included
    std::chrono::milliseconds pause{0};  // before each resubmission; the queue stays free meanwhile
};

// The guarded runs shared by the serial and concurrent services.
class GuardedRun {
public:
    enum class Kind { Wait, Try };
    using Block = std::function<void()>;
    using ResultCallback = std::function<void(JThreadSatefy::THREADRUNERROR)>;
    using Submit = std::function<void(std::function<void()>)>;

    // The job a service submits: CANNOTLOCK without a usable mutex, else the block under the mutex
    // (waiting for it, or only if free at once); then `outcome` with the result, SUCCESS included,
    // after the mutex is released.
    static std::function<void()> job(Kind kind, std::shared_ptr<JThreadSatefy> safety, bool canLock, Block block,
                                     ResultCallback outcome);

    // Submits the job through `submit` and again after each failure, at most policy.maxAttempts
    // times; `finished` gets SUCCESS or the last failure (logged with `label`), exactly once.
    static void retrying(Kind kind, std::shared_ptr<JThreadSatefy> safety, bool canLock, Submit submit, Block block,
                         ResultCallback finished, RetryPolicy policy, std::string label);
};

}  // namespace threadloom
