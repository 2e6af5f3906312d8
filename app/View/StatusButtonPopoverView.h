#pragma once

#include <QPointer>

#include "View/PopoverBackgroundView.h"
#include "kit/View.h"

// The root of a status popover's content. At its first arrival in a window it puts one background
// behind everything in that window's frame view (the popover's window), following its size, so the
// whole popover shows the window background colour.
class StatusButtonPopoverView : public kit::View {
    Q_OBJECT
public:
    using kit::View::View;

    // Owned by the frame view; a deleted frame view takes it along.
    QPointer<PopoverBackgroundView> backgroundView;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidMoveToWindow();
};
