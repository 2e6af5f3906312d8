#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dispatch/QoS.h"
#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

// The process-wide queue of one quality-of-service class (always the same object per class).
QueuePtr globalQueue(QoS qos = QoS::Default);
QueuePtr mainQueue();
QueuePtr makeSerialQueue(std::string label, QoS qos = QoS::Default);
QueuePtr makeConcurrentQueue(std::string label, QoS qos = QoS::Default);

// Submits `block` to `queue` once `delay` has passed (at once for a delay of zero or less).
void after(std::chrono::milliseconds delay, const QueuePtr& queue, std::function<void()> block);

// Main-queue pump for the host. Runs up to `maxBatch` queued main blocks on the calling thread and
// returns how many ran; blocks they post wait for the next drain.
std::size_t drainMainQueue(std::size_t maxBatch = SIZE_MAX);
// `wakeup` is called from any thread when the main queue goes non-empty (once until the next
// drain), and after a drain that left blocks behind. It must only schedule a drain, never run one.
void setMainQueueWakeup(std::function<void()> wakeup);
// Drains the main queue on the calling thread until `done()` is true or `timeout` has passed;
// returns done(). For tests and command-line hosts.
bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// True on the process's initial thread, the one that drains the main queue.
bool isMainThread();

}  // namespace platform::dispatch
