/*
 * Holds a path plus fill and stroke styling, and every setter calls setNeedsDisplay so the next
 * draw picks up the change. modelValue and setModelValue expose six of these properties by key
 * path to the base Layer, with the key-path writes going through the same setters. drawContent
 * reads those six through presented<T>() with the model field as the fallback argument, while line
 * cap and join are always read straight from their fields. A partial outline comes from a dash
 * pattern, not from cutting the path.
 */
#include "kit/ShapeLayer.h"

#include <QPainter>

#include <algorithm>

namespace kit {

void ShapeLayer::setPath(const QPainterPath& path) {
    path_ = path;
    setNeedsDisplay();
}

void ShapeLayer::setFillColor(const QColor& color) {
    fillColor_ = color;
    setNeedsDisplay();
}

void ShapeLayer::setStrokeColor(const QColor& color) {
    strokeColor_ = color;
    setNeedsDisplay();
}

void ShapeLayer::setLineWidth(qreal width) {
    lineWidth_ = width;
    setNeedsDisplay();
}

void ShapeLayer::setStrokeStart(qreal start) {
    strokeStart_ = start;
    setNeedsDisplay();
}

void ShapeLayer::setStrokeEnd(qreal end) {
    strokeEnd_ = end;
    setNeedsDisplay();
}

void ShapeLayer::setLineCap(Qt::PenCapStyle cap) {
    lineCap_ = cap;
    setNeedsDisplay();
}

void ShapeLayer::setLineJoin(Qt::PenJoinStyle join) {
    lineJoin_ = join;
    setNeedsDisplay();
}

// Line cap and line join have no key here, so they fall through to Layer like any other unknown
// key.
QVariant ShapeLayer::modelValue(const QString& keyPath) const {
    if (keyPath == QLatin1String("path")) return QVariant::fromValue(path_);
    if (keyPath == QLatin1String("fillColor")) return fillColor_;
    if (keyPath == QLatin1String("strokeColor")) return strokeColor_;
    if (keyPath == QLatin1String("lineWidth")) return lineWidth_;
    if (keyPath == QLatin1String("strokeStart")) return strokeStart_;
    if (keyPath == QLatin1String("strokeEnd")) return strokeEnd_;
    return Layer::modelValue(keyPath);
}

// A value of the wrong type gives a default-constructed result, for example an invalid QColor,
// which drawContent then skips. The return is true for the six handled keys and the base class's
// answer for any other key.
bool ShapeLayer::setModelValue(const QString& keyPath, const QVariant& value) {
    if (keyPath == QLatin1String("path")) {
        setPath(value.value<QPainterPath>());
    } else if (keyPath == QLatin1String("fillColor")) {
        setFillColor(value.value<QColor>());
    } else if (keyPath == QLatin1String("strokeColor")) {
        setStrokeColor(value.value<QColor>());
    } else if (keyPath == QLatin1String("lineWidth")) {
        setLineWidth(value.toReal());
    } else if (keyPath == QLatin1String("strokeStart")) {
        setStrokeStart(value.toReal());
    } else if (keyPath == QLatin1String("strokeEnd")) {
        setStrokeEnd(value.toReal());
    } else {
        return Layer::setModelValue(keyPath, value);
    }
    return true;
}

void ShapeLayer::drawContent(QPainter& painter) const {
    const QPainterPath path = presented<QPainterPath>("path", path_);
    // An empty path draws neither fill nor stroke.
    if (path.isEmpty()) {
        return;
    }
    const QColor fill = presented<QColor>("fillColor", fillColor_);
    // The default strokeColor_ is an invalid QColor, so a fresh layer only fills.
    if (fill.isValid() && fill.alpha() > 0) {
        painter.fillPath(path, fill);
    }
    const QColor stroke = presented<QColor>("strokeColor", strokeColor_);
    const qreal width = presented<qreal>("lineWidth", lineWidth_);
    // Presented values are clamped into [0, 1] before they are compared, so a start below 0 or an
    // end above 1 cannot widen the stroke.
    const qreal start = std::clamp(presented<qreal>("strokeStart", strokeStart_), 0.0, 1.0);
    const qreal end = std::clamp(presented<qreal>("strokeEnd", strokeEnd_), 0.0, 1.0);
    if (!stroke.isValid() || stroke.alpha() == 0 || width <= 0 || end <= start) {
        return;
    }
    QPen pen(stroke, width, Qt::SolidLine, lineCap_, lineJoin_);
    if (start > 0 || end < 1) {
        // Part of the outline: one dash of the visible length, entered through a gap as long as `start`.
        const qreal length = path.length() / width;
        // Dash lengths are in pen widths, hence the division by width. For a 200-unit path at
        // width 2, start 0.25 and end 0.75: length is 100, visible 50, gap 101, offset 126. That
        // lands 25 units before the dash ends in the gap, so the dash covers 25 to 75.
        const qreal visible = (end - start) * length;
        // The gap is longer than the whole path, so at most one dash is ever drawn.
        const qreal gap = length + 1;
        // The 1e-3 floor keeps the dash entry positive even when the visible part is vanishingly
        // small.
        pen.setDashPattern({std::max(visible, 1e-3), gap});
        pen.setDashOffset(visible + gap - start * length);
    }
    painter.strokePath(path, pen);
}

}  // namespace kit
