/*
 * Turns a widget's enter and leave events into callbacks and cursor changes. attach() creates a
 * tracker that the widget owns as a child; the tracker installs itself as the widget's event
 * filter. The inside_ flag makes each transition fire only once.
 */
#include "kit/HoverTracker.h"

#include <QEvent>

namespace kit {

HoverTracker* HoverTracker::attach(QWidget* widget, std::function<void()> onEnter, std::function<void()> onLeave,
                                   bool pointingHand) {
    // A null widget gets no tracker, so callers must be ready for nullptr.
    if (!widget) {
        return nullptr;
    }
    return new HoverTracker(widget, std::move(onEnter), std::move(onLeave), pointingHand);
}

HoverTracker::HoverTracker(QWidget* widget, std::function<void()> onEnter, std::function<void()> onLeave,
                           bool pointingHand)
    : QObject(widget),
      widget_(widget),
      onEnter_(std::move(onEnter)),
      onLeave_(std::move(onLeave)),
      pointingHand_(pointingHand) {
    widget->installEventFilter(this);
}

bool HoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) {
        return false;
    }
    // Enter counts only while outside and Leave only while inside, so a repeated event fires no
    // second callback.
    if (event->type() == QEvent::Enter && !inside_) {
        inside_ = true;
        if (pointingHand_) widget_->setCursor(Qt::PointingHandCursor);
        if (onEnter_) onEnter_();
    } else if (event->type() == QEvent::Leave && inside_) {
        inside_ = false;
        if (pointingHand_) widget_->setCursor(Qt::ArrowCursor);
        if (onLeave_) onLeave_();
    }
    // Always false, so the widget still receives every event it filters.
    return false;
}

}  // namespace kit
