/*
 * Bridges the dispatch main queue into the Qt event loop. install creates one pump on the
 * application's thread and registers a wake-up that may be called from any thread. Each call posts
 * the pump a private event, and handling that event drains a bounded batch of blocks on the GUI
 * thread.
 */
#include "kit/MainQueuePump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "platform/dispatch/Dispatch.h"

namespace kit {

namespace {
// Registered once per process, so drain events never share a type with other custom events.
const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

MainQueuePump*& MainQueuePump::instance() {
    static MainQueuePump* pump = nullptr;
    return pump;
}

void MainQueuePump::install(std::size_t batch) {
    auto*& pump = instance();
    if (!pump) {
        // Lives until the application ends: the wake-up may come from any thread at any time.
        pump = new MainQueuePump();
        pump->moveToThread(QCoreApplication::instance()->thread());
    }
    // A batch of 0 is stored as 1, so each drain event takes at least one block.
    pump->batch_ = batch == 0 ? 1 : batch;
    MainQueuePump* target = pump;
    platform::dispatch::setMainQueueWakeup(
        [target] { QCoreApplication::postEvent(target, new QEvent(kDrainEvent), Qt::HighEventPriority); });
    // Blocks posted before the pump existed.
    QCoreApplication::postEvent(target, new QEvent(kDrainEvent));
}

// Only the wake-up is cleared: the pump object stays, so isInstalled still answers true
// afterwards.
void MainQueuePump::uninstall() { platform::dispatch::setMainQueueWakeup(nullptr); }

bool MainQueuePump::isInstalled() { return instance() != nullptr; }

bool MainQueuePump::event(QEvent* event) {
    if (event->type() == kDrainEvent) {
        platform::dispatch::drainMainQueue(batch_);
        return true;
    }
    return QObject::event(event);
}

void MainQueuePump::afterOnMain(std::chrono::milliseconds delay, std::function<void()> block) {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(block));
}

}  // namespace kit
