/*
 * Runs blocks on a named concurrent dispatch queue. A dispatch group tracks asynchronous work, and
 * a shared running counter tracks synchronous and barrier work. The lock-guarded variants hand
 * blocks to JThreadSatefy through GuardedRun and depend on the lock set up in the constructor.
 * GCDIsFinish combines the group and the counter into one of four states. mainRun and gcdGlobalRun
 * go to the main and global queues instead, and neither the group nor the counter tracks them.
 */
#include "threading/ConGCDService.h"

#include <string>

#include "platform/dispatch/Dispatch.h"
#include "threading/GCDOCAPI.h"
#include "threading/SerialGCDService.h"

namespace threadloom {
namespace {
// Shared by every instance: each constructor takes the next number for its queue name, and index()
// reads the last number given out.
std::atomic<std::int64_t> concurrentIndex{0};

// Keeps the count right also when the block throws.
struct CountWhileRunning {
    std::atomic<std::int64_t>& count;
    explicit CountWhileRunning(std::atomic<std::int64_t>& c) : count(c) { ++count; }
    ~CountWhileRunning() { --count; }
};
}  // namespace

std::int64_t ConGCDService::index() { return concurrentIndex.load(); }

ConGCDService::ConGCDService(GCDQOS qos) {
    // The first service gets 1, since the counter is incremented before use.
    std::int64_t number = ++concurrentIndex;
    safefyThread_ = std::make_shared<JThreadSatefy>();
    // canLock_ is true only on SUCCESS; the guarded runs pass it on or check it before using the
    // lock.
    canLock_ = safefyThread_->initLock(JThreadSatefy::LOCKKIND::NORMAL).first == JThreadSatefy::LOCKERROR::SUCCESS;
    // Both GCDQOS enumerations have the same cases in the same order.
    auto serialQoS = SerialGCDService::queueQoS(static_cast<SerialGCDService::GCDQOS>(static_cast<int>(qos)));
    conDispatchQuene_ = platform::dispatch::makeConcurrentQueue("CON-QUEEN-" + std::to_string(number), serialQoS);
}

void ConGCDService::globalWaitLockSafetyRun(Block block, ResultCallback result) {
    conDispatchGroup_.async(conDispatchQuene_, GuardedRun::job(GuardedRun::Kind::Wait, safefyThread_, canLock_,
                                                               std::move(block), std::move(result)));
}

void ConGCDService::globalThrowFailSafetyRun(Block block, ResultCallback failure) {
    conDispatchGroup_.async(conDispatchQuene_,
                            GuardedRun::job(GuardedRun::Kind::Try, safefyThread_, canLock_, std::move(block),
                                            [failure = std::move(failure)](THREADRUNERROR result) {
                                                // Success is not reported; failure is called only
                                                // for an error, and only when it is set.
                                                if (result != THREADRUNERROR::SUCCESS && failure) failure(result);
                                            }));
}

void ConGCDService::globalRun(Block block) { conDispatchGroup_.async(conDispatchQuene_, std::move(block)); }

void ConGCDService::syncRun(const Block& block) {
    // Blocks the caller until the block finishes on the queue. The counter covers the block's run
    // so GCDIsFinish sees it.
    conDispatchQuene_->sync([&] {
        CountWhileRunning counting(*syncCount_);
        block();
    });
}

void ConGCDService::syncThowFailSafetyRun(const Block& block, const ResultCallback& failure) {
    conDispatchQuene_->sync([&] {
        // Without a lock, the block is not run and CANNOTLOCK is reported.
        if (!canLock_) {
            if (failure) failure(THREADRUNERROR::CANNOTLOCK);
            return;
        }
        THREADRUNERROR result = THREADRUNERROR::SUCCESS;
        {
            CountWhileRunning counting(*syncCount_);
            safefyThread_->threadTryRun(block, [&result](THREADRUNERROR error) { result = error; });
        }
        if (result != THREADRUNERROR::SUCCESS && failure) failure(result);
    });
}

void ConGCDService::syncWaitRun(Block block) {
    // Returns at once, and the barrier block waits for earlier blocks on the queue. syncCount_ is
    // copied into the block because the block runs after this call returns. The block counts only
    // from when it starts, not while it is queued.
    GCDOCAPI::runBarrierAsync(conDispatchQuene_, [count = syncCount_, block = std::move(block)] {
        CountWhileRunning counting(*count);
        block();
    });
}

ConGCDService::FINISHSTATUS ConGCDService::GCDIsFinish() {
    // A zero timeout polls the group without blocking.
    bool asyncDone = conDispatchGroup_.wait(std::chrono::milliseconds(0));
    bool syncDone = syncCount_->load() == 0;
    if (asyncDone) return syncDone ? FINISHSTATUS::AllFinish : FINISHSTATUS::OnlyAsyncFinish;
    return syncDone ? FINISHSTATUS::OnlySyncFinish : FINISHSTATUS::AllNotFinish;
}

void ConGCDService::suspendGCDService() { conDispatchQuene_->suspend(); }

void ConGCDService::resumeGCDService() { conDispatchQuene_->resume(); }

// Goes to the main queue, outside this service's group and counter, so GCDIsFinish does not track
// it.
void ConGCDService::mainRun(Block block) { platform::dispatch::mainQueue()->async(std::move(block)); }

void ConGCDService::gcdGlobalRun(Block block) { platform::dispatch::globalQueue()->async(std::move(block)); }

}  // namespace threadloom
