#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "kit/Popover.h"

// The tray monitor's popover: shown against the view it belongs to on its preferred edge (below, by
// default), or against a tray icon's rectangle.
class StatusButtonPopover : public kit::Popover {
    Q_OBJECT
public:
    using kit::Popover::Popover;

    QPointer<QWidget> relativeView;
    kit::RectEdge preferredEdge = kit::RectEdge::MinY;

    // Nothing happens without a relative view.
    void display();
    // A global rectangle (the tray icon's geometry); an empty one stands for the pointer's position.
    void display(const QRect& globalRect);
};
