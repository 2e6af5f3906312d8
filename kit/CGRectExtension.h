#pragma once

#include <QRectF>
#include <QSizeF>

namespace kit {

// Edge insets in the toolkit's order: top, left, bottom, right.
struct EdgeInsets {
    qreal top = 0;
    qreal left = 0;
    qreal bottom = 0;
    qreal right = 0;
};

// Rectangles at the origin.
QRectF rectWithSize(qreal width, qreal height);
QRectF rectWithSize(const QSizeF& size);
QRectF rectWithDimension(qreal dimension);
// (x + left, y + top, width − left − right, height − top − bottom); never normalised.
QRectF insetBy(const QRectF& rect, const EdgeInsets& insets);

}  // namespace kit
