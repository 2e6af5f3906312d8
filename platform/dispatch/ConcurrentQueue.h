#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

class Handoff;

// Runs its blocks on pool threads, several at once, in start order; a barrier waits for every
// earlier block to end and runs alone, holding back everything submitted after it.
class ConcurrentQueue final : public Queue {
public:
    ConcurrentQueue(std::string label, QoS qos) : Queue(std::move(label), qos) {}

    void async(std::function<void()> block) override { submit(std::move(block), false); }
    void sync(const std::function<void()>& block) override { runSync(block, false); }
    void asyncBarrier(std::function<void()> block) override { submit(std::move(block), true); }
    void syncBarrier(const std::function<void()>& block) override { runSync(block, true); }
    void suspend() override;
    void resume() override;

private:
    struct Item {
        std::function<void()> block;
        bool barrier = false;
        Handoff* turn = nullptr;  // a waiting `sync` caller instead of a block
    };
    void submit(std::function<void()> block, bool barrier);
    void runSync(const std::function<void()>& block, bool barrier);
    std::vector<Item> takeStartableLocked();
    void start(std::vector<Item> items);
    void finished(bool barrier);

    std::mutex mutex_;
    std::deque<Item> items_;       // guarded by mutex_
    std::size_t running_ = 0;      // blocks started and not ended; guarded by mutex_
    bool barrierRunning_ = false;  // guarded by mutex_
    int suspended_ = 0;            // guarded by mutex_
};

}  // namespace platform::dispatch
