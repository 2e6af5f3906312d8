#pragma once

#include <deque>
#include <mutex>

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

class Handoff;

// Runs one block at a time, in submission order, on pool threads. A drain runs a batch of blocks
// and hands the queue on; `sync` waits for its turn and then runs its block on the caller's thread.
class SerialQueue final : public Queue {
public:
    SerialQueue(std::string label, QoS qos) : Queue(std::move(label), qos) {}

    void async(std::function<void()> block) override;
    void sync(const std::function<void()>& block) override;
    void suspend() override;
    void resume() override;

private:
    struct Item {
        std::function<void()> block;
        Handoff* turn = nullptr;  // a waiting `sync` caller instead of a block
    };
    void scheduleLocked();
    void drain();
    void releaseOwnership();

    std::mutex mutex_;
    std::deque<Item> items_;  // guarded by mutex_
    bool owned_ = false;      // a drain or a `sync` caller holds the queue; guarded by mutex_
    int suspended_ = 0;       // guarded by mutex_
};

}  // namespace platform::dispatch
