#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatch/Queue.h"
#include "threading/GuardedRun.h"
#include "threading/JThreadSafety.h"

namespace threadloom {

// The serial work queue of the whole system: a serial queue labelled "SER-QUEEN-<n>" paired with
// one mutex. Guarded runs merge what several global jobs produce, one merge at a time.
//
// Every block given through globalWaitLockSafetyRun, globalThrowFailSafetyRun, globalRun and
// syncVariableSafetyRun runs alone, in the order it reaches the queue; result and failure
// callbacks run on the queue after the mutex is released. Pending submissions keep the queue and
// mutex alive, so the service may be released while work is queued.
class SerialGCDService {
public:
    enum class GCDQOS { VeryHight, High, Default, Low, VeryLow };
    using Block = std::function<void()>;
    using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;
    using ResultCallback = std::function<void(THREADRUNERROR)>;

    explicit SerialGCDService(GCDQOS qos);

    const platform::dispatch::QueuePtr& serialDispatchQuene() const { return serialDispatchQuene_; }
    const std::shared_ptr<JThreadSatefy>& safefyThread() const { return safefyThread_; }
    bool canLock() const { return canLock_; }
    // Instances made so far in this process; the latest one's label ends in this number.
    static std::int64_t index();

    // `result` is called exactly once per call, on the queue: SUCCESS after the block ran under
    // the mutex, CANNOTLOCK (block skipped) when the mutex could not be initialised.
    void globalWaitLockSafetyRun(Block block, ResultCallback result);
    // Runs the block only if the mutex is free at once; `failure` is called (on the queue) only
    // when the block did not run.
    void globalThrowFailSafetyRun(Block block, ResultCallback failure);
    void globalRun(Block block);
    // isRunMain true: returns after the block has run on the queue (never call it from a block of
    // this queue). false: returns at once; a global job runs the block synchronously on the queue.
    void syncVariableSafetyRun(Block block, bool isRunMain);
    void mainRun(Block block);
    // On the global queue of default quality of service, whatever this instance's own.
    void gcdGlobalRun(Block block);

    // For steps that must not be lost: submit through the guarded run, and after a failure submit
    // again, up to `policy.maxAttempts` submissions. `finished` gets SUCCESS once the block ran,
    // or the last failure when the attempts ran out (logged once); exactly once, on the queue.
    void globalWaitLockSafetyRunRetrying(Block block, ResultCallback finished, RetryPolicy policy = {});
    void globalThrowFailSafetyRunRetrying(Block block, ResultCallback finished, RetryPolicy policy = {});

    static platform::dispatch::QoS queueQoS(GCDQOS qos);

private:
    platform::dispatch::QueuePtr serialDispatchQuene_;
    std::shared_ptr<JThreadSatefy> safefyThread_;
    bool canLock_ = false;
};

}  // namespace threadloom
