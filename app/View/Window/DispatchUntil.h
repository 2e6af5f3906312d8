#pragma once

#include <functional>

// A gate that lets a block run until it is fulfilled, once and for good. Main thread only (no lock).
class DispatchUntil {
public:
    bool isFulfilled() const { return mIsFulfilled; }
    // Runs `block` at once on the calling thread while the gate is open; the block is not kept.
    void performIfNeeded(const std::function<void()>& block) {
        if (!mIsFulfilled && block) {
            block();
        }
    }
    void fulfill() { mIsFulfilled = true; }

private:
    bool mIsFulfilled = false;
};
