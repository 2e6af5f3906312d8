/*
 * Adds one background view behind a popover's content once the content lands in a window, and
 * keeps it sized to that window.
 */
#include "View/StatusButtonPopoverView.h"

#include <QEvent>

bool StatusButtonPopoverView::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) viewDidMoveToWindow();
    return kit::View::event(event);
}

void StatusButtonPopoverView::viewDidMoveToWindow() {
    QWidget* frame = window();
    // Nothing is added while the view is its own window or once a background exists.
    if (frame == this || backgroundView) return;
    auto* background = kit::View::make<PopoverBackgroundView>(frame);
    background->setGeometry(frame->rect());
    background->lower();
    background->show();
    backgroundView = background;
    frame->installEventFilter(this);
}

bool StatusButtonPopoverView::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the background's parent, the frame it was placed in, reach the background.
    if (event->type() == QEvent::Resize && backgroundView && watched == backgroundView->parentWidget()) {
        backgroundView->setGeometry(static_cast<QWidget*>(watched)->rect());
    }
    return kit::View::eventFilter(watched, event);
}
