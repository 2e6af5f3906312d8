/*
 * Hands out the process's queues: one global queue per QoS class and a single main queue, each
 * created once and never destroyed, plus a new serial or concurrent queue on each call. Delayed
 * submission goes through the timer scheduler. The main-queue pump functions forward to the one
 * main queue.
 */
#include "platform/dispatch/Dispatch.h"

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TimerScheduler.h"

namespace platform::dispatch {
namespace {

MainQueue& theMainQueue() {
    // Process-lifetime objects: pool threads may still post while the process exits.
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return **queue;
}

}  // namespace

QueuePtr globalQueue(QoS qos) {
    static auto* queues = new std::array<QueuePtr, kQoSCount>{
        std::make_shared<GlobalQueue>("global.user-interactive", QoS::UserInteractive),
        std::make_shared<GlobalQueue>("global.user-initiated", QoS::UserInitiated),
        std::make_shared<GlobalQueue>("global.default", QoS::Default),
        std::make_shared<GlobalQueue>("global.utility", QoS::Utility),
        std::make_shared<GlobalQueue>("global.background", QoS::Background)};
    // The array order must match the QoS enumerators' values, since the class indexes it directly.
    // A value at or above kQoSCount is out of range.
    return (*queues)[static_cast<std::size_t>(qos)];
}

QueuePtr mainQueue() { return theMainQueue().shared_from_this(); }

QueuePtr makeSerialQueue(std::string label, QoS qos) {
    return std::make_shared<SerialQueue>(std::move(label), qos);
}

QueuePtr makeConcurrentQueue(std::string label, QoS qos) {
    return std::make_shared<ConcurrentQueue>(std::move(label), qos);
}

void after(std::chrono::milliseconds delay, const QueuePtr& queue, std::function<void()> block) {
    if (delay.count() <= 0) {
        queue->async(std::move(block));
        return;
    }
    // When the timer fires it only forwards the block to queue->async, so the block runs on the
    // target queue, not on the timer's thread.
    TimerScheduler::shared().schedule(std::chrono::steady_clock::now() + delay,
                                      [queue, block = std::move(block)]() mutable { queue->async(std::move(block)); });
}

std::size_t drainMainQueue(std::size_t maxBatch) { return theMainQueue().drain(maxBatch); }

void setMainQueueWakeup(std::function<void()> wakeup) { theMainQueue().setWakeup(std::move(wakeup)); }

bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return theMainQueue().runUntil(done, timeout);
}

// On Linux the initial thread's id equals the process id.
bool isMainThread() { return gettid() == getpid(); }

}  // namespace platform::dispatch
