#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "threading/GuardedRun.h"
#include "threading/JThreadSafety.h"

namespace threadloom {

// A concurrent queue labelled "CON-QUEEN-<n>" with a group counting its asynchronous work, the
// mutex of the guarded runs, and a count of synchronous and barrier blocks that are running.
// Guarded runs of one instance may be in flight together: blocking ones wait for each other on
// the mutex, try-lock ones that meet it held are dropped with UNKOWN.
class ConGCDService {
public:
    enum class GCDQOS { VeryHight, High, Default, Low, VeryLow };
    enum class FINISHSTATUS { AllFinish, OnlySyncFinish, OnlyAsyncFinish, AllNotFinish };
    using Block = std::function<void()>;
    using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;
    using ResultCallback = std::function<void(THREADRUNERROR)>;

    explicit ConGCDService(GCDQOS qos);
    ConGCDService(const ConGCDService&) = delete;
    ConGCDService& operator=(const ConGCDService&) = delete;

    const platform::dispatch::QueuePtr& conDispatchQuene() const { return conDispatchQuene_; }
    const platform::dispatch::Group& conDispatchGroup() const { return conDispatchGroup_; }
    const std::shared_ptr<JThreadSatefy>& safefyThread() const { return safefyThread_; }
    std::int64_t syncCount() const { return syncCount_->load(); }
    bool canLock() const { return canLock_; }
    static std::int64_t index();

    // As on SerialGCDService, submitted in the group.
    void globalWaitLockSafetyRun(Block block, ResultCallback result);
    void globalThrowFailSafetyRun(Block block, ResultCallback failure);
    void globalRun(Block block);
    // The caller waits for the block. Never call these from this queue's barrier block.
    void syncRun(const Block& block);
    void syncThowFailSafetyRun(const Block& block, const ResultCallback& failure);
    // Returns at once: the block runs as a barrier (after every earlier block, alone), outside the group.
    void syncWaitRun(Block block);
    // Never waits.
    FINISHSTATUS GCDIsFinish();
    // Balanced pairs; queued blocks wait until the resume. Keep the service alive while suspended.
    void suspendGCDService();
    void resumeGCDService();
    void mainRun(Block block);
    void gcdGlobalRun(Block block);

private:
    platform::dispatch::QueuePtr conDispatchQuene_;
    platform::dispatch::Group conDispatchGroup_;
    std::shared_ptr<JThreadSatefy> safefyThread_;
    // Shared with barrier blocks that may outlive the service.
    std::shared_ptr<std::atomic<std::int64_t>> syncCount_ = std::make_shared<std::atomic<std::int64_t>>(0);
    bool canLock_ = false;
};

}  // namespace threadloom
