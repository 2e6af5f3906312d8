#pragma once

#include "Service/ScanService/ExtensionScanService.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Holds the extensions driver's engine job at its start until release() or the holder's end. The state
// is shared with the hook, so a job that wakes after the holder is gone still finds it.
class HeldExtensionScan {
public:
    HeldExtensionScan() {
        ExtensionScanService::beforeEngineScan() = [state = state_] {
            std::unique_lock lock(state->mutex);
            state->held = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        };
    }
    ~HeldExtensionScan() {
        release();
        ExtensionScanService::beforeEngineScan() = nullptr;
    }
    HeldExtensionScan(const HeldExtensionScan&) = delete;
    HeldExtensionScan& operator=(const HeldExtensionScan&) = delete;

    bool isHeld() {
        std::lock_guard lock(state_->mutex);
        return state_->held;
    }
    // Blocks the calling thread until the job is held or `limit` has passed.
    bool waitHeld(std::chrono::milliseconds limit) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, limit, [&] { return state_->held; });
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
