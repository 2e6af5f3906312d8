/*
 * Builds rectangles anchored at the origin and shrinks a rectangle by edge insets; insets wider or
 * taller than the rectangle leave a negative width or height.
 */
#include "kit/CGRectExtension.h"

namespace kit {

QRectF rectWithSize(qreal width, qreal height) { return {0, 0, width, height}; }

QRectF rectWithSize(const QSizeF& size) { return {QPointF(0, 0), size}; }

QRectF rectWithDimension(qreal dimension) { return {0, 0, dimension, dimension}; }

QRectF insetBy(const QRectF& rect, const EdgeInsets& insets) {
    return {rect.x() + insets.left, rect.y() + insets.top, rect.width() - insets.left - insets.right,
            rect.height() - insets.top - insets.bottom};
}

}  // namespace kit
