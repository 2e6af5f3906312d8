#pragma once

#include "kit/View.h"

// The one-line separator, filled with "LineViewColor" of the current look at every drawing pass.
class LineView : public kit::View {
    Q_OBJECT
public:
    using kit::View::View;

protected:
    void draw(QPainter& painter, const QRect& dirty) override;
};
