/*
 * Shows the popover on its preferred edge, against either the relative view's own bounds or a
 * global rectangle.
 */
#include "View/StatusButtonPopover.h"

#include <QCursor>

void StatusButtonPopover::display() {
    if (!relativeView) return;
    show(relativeView->rect(), relativeView, preferredEdge);
}

void StatusButtonPopover::display(const QRect& globalRect) {
    show(globalRect.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : globalRect, preferredEdge);
}
