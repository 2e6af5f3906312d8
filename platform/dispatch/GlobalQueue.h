#pragma once

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

// A quality-of-service class of the shared pool: blocks start in submission order and run
// concurrently; `sync` runs the block on the caller's thread.
class GlobalQueue final : public Queue {
public:
    GlobalQueue(std::string label, QoS qos) : Queue(std::move(label), qos) {}

    void async(std::function<void()> block) override;
    void sync(const std::function<void()>& block) override;
};

}  // namespace platform::dispatch
