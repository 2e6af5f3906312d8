/*
 * Owns one serial queue labelled SER-QUEEN-<n> and one mutex. Guarded runs wrap their blocks
 * through GuardedRun::job or GuardedRun::retrying before submission, so they run in submission
 * order and also under the mutex shared by all runs of the instance. Plain runs go straight to
 * this queue, the main queue or the global queue.
 */
#include "threading/SerialGCDService.h"

#include <atomic>
#include <string>

#include "platform/dispatch/Dispatch.h"

namespace threadloom {
namespace {
std::atomic<std::int64_t> serialIndex{0};
}

using platform::dispatch::QoS;

QoS SerialGCDService::queueQoS(GCDQOS qos) {
    switch (qos) {
        case GCDQOS::VeryHight:
            return QoS::UserInteractive;
        case GCDQOS::High:
            return QoS::UserInitiated;
        case GCDQOS::Default:
            return QoS::Default;
        case GCDQOS::Low:
            return QoS::Utility;
        case GCDQOS::VeryLow:
            return QoS::Background;
    }
    // Reached only for a value outside the enumerators, which falls back to the default class.
    return QoS::Default;
}

std::int64_t SerialGCDService::index() { return serialIndex.load(); }

SerialGCDService::SerialGCDService(GCDQOS qos) {
    // Pre-increment: the first service is SER-QUEEN-1, and index() then returns the latest number.
    std::int64_t number = ++serialIndex;
    safefyThread_ = std::make_shared<JThreadSatefy>();
    // A failed initialisation is kept as canLock_ false, which makes each guarded job report
    // CANNOTLOCK without running the block.
    canLock_ = safefyThread_->initLock(JThreadSatefy::LOCKKIND::NORMAL).first == JThreadSatefy::LOCKERROR::SUCCESS;
    serialDispatchQuene_ = platform::dispatch::makeSerialQueue("SER-QUEEN-" + std::to_string(number), queueQoS(qos));
}

void SerialGCDService::globalWaitLockSafetyRun(Block block, ResultCallback result) {
    serialDispatchQuene_->async(
        GuardedRun::job(GuardedRun::Kind::Wait, safefyThread_, canLock_, std::move(block), std::move(result)));
}

void SerialGCDService::globalThrowFailSafetyRun(Block block, ResultCallback failure) {
    serialDispatchQuene_->async(GuardedRun::job(GuardedRun::Kind::Try, safefyThread_, canLock_, std::move(block),
                                                [failure = std::move(failure)](THREADRUNERROR result) {
                                                    // SUCCESS is filtered out, so failure is called only
                                                    // when the block did not run.
                                                    if (result != THREADRUNERROR::SUCCESS && failure) failure(result);
                                                }));
}

void SerialGCDService::globalRun(Block block) { serialDispatchQuene_->async(std::move(block)); }

void SerialGCDService::syncVariableSafetyRun(Block block, bool isRunMain) {
    if (isRunMain) {
        // The caller blocks until the block has run on the serial queue.
        serialDispatchQuene_->sync(block);
        return;
    }
    // Otherwise a global-queue thread does the waiting and the caller returns at once; the closure
    // holds the queue pointer, not this.
    platform::dispatch::globalQueue()->async(
        [queue = serialDispatchQuene_, block = std::move(block)] { queue->sync(block); });
}

void SerialGCDService::mainRun(Block block) { platform::dispatch::mainQueue()->async(std::move(block)); }

void SerialGCDService::gcdGlobalRun(Block block) { platform::dispatch::globalQueue()->async(std::move(block)); }

void SerialGCDService::globalWaitLockSafetyRunRetrying(Block block, ResultCallback finished, RetryPolicy policy) {
    GuardedRun::retrying(
        GuardedRun::Kind::Wait, safefyThread_, canLock_,
        [queue = serialDispatchQuene_](std::function<void()> job) { queue->async(std::move(job)); }, std::move(block),
        std::move(finished), policy, serialDispatchQuene_->label());
}

void SerialGCDService::globalThrowFailSafetyRunRetrying(Block block, ResultCallback finished, RetryPolicy policy) {
    GuardedRun::retrying(
        GuardedRun::Kind::Try, safefyThread_, canLock_,
        [queue = serialDispatchQuene_](std::function<void()> job) { queue->async(std::move(job)); }, std::move(block),
        std::move(finished), policy, serialDispatchQuene_->label());
}

}  // namespace threadloom
