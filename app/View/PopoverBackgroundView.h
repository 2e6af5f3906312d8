#pragma once

#include "kit/View.h"

// Fills its whole bounds with "MainWindowBackgroundColor" of the current look at every drawing pass.
class PopoverBackgroundView : public kit::View {
    Q_OBJECT
public:
    using kit::View::View;

protected:
    void draw(QPainter& painter, const QRect& dirty) override;
};
