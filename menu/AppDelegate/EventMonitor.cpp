/*
 * Reports when the watched window loses activation. start() asks the provider for the current
 * window and filters its events, and stop() removes the filter. eventFilter() calls the handler on
 * WindowDeactivate and still passes every event on.
 */
#include "AppDelegate/EventMonitor.h"

#include <QEvent>

namespace menu {

EventMonitor::EventMonitor(std::function<QWidget*()> window, Handler handler)
    : window_(std::move(window)), handler(std::move(handler)) {}

EventMonitor::~EventMonitor() { stop(); }

void EventMonitor::start() {
    stop();
    QWidget* window = window_ ? window_() : nullptr;
    if (!window) return;
    monitor = window;
    window->installEventFilter(this);
}

void EventMonitor::stop() {
    if (monitor) monitor->removeEventFilter(this);
    monitor = nullptr;
}

bool EventMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == monitor && event->type() == QEvent::WindowDeactivate && handler) {
        handler();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace menu
