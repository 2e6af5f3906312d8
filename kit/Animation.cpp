/*
 * Builds keyed animations and computes their in-between values: applyTiming maps a linear time
 * fraction onto an easing curve, and interpolateValue blends a start and end value at a given
 * progress according to type. Colours, points, sizes, rectangles, matching paths, equal-length
 * lists and numbers blend component by component; anything else keeps the start value until
 * progress reaches 1, then jumps.
 */
#include "kit/Animation.h"

#include <QColor>
#include <QEasingCurve>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <utility>

namespace kit {

Animation Animation::basic(QString keyPath, QVariant from, QVariant to, int durationMs) {
    Animation animation;
    animation.keyPath = std::move(keyPath);
    animation.fromValue = std::move(from);
    animation.toValue = std::move(to);
    animation.durationMs = durationMs;
    return animation;
}

Animation Animation::keyframes(QString keyPath, QVariantList values, int durationMs) {
    Animation animation;
    animation.keyPath = std::move(keyPath);
    animation.values = std::move(values);
    animation.durationMs = durationMs;
    return animation;
}

qreal applyTiming(TimingFunction timing, qreal fraction) {
    switch (timing) {
        case TimingFunction::Linear:
            return fraction;
        case TimingFunction::EaseIn:
            return QEasingCurve(QEasingCurve::InQuad).valueForProgress(fraction);
        case TimingFunction::EaseOut:
            return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(fraction);
        case TimingFunction::EaseInEaseOut:
        // Default shares the ease-in-ease-out curve.
        case TimingFunction::Default:
            break;
    }
    return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(fraction);
}

namespace {

// Linear blend: mix(10, 20, 0.25) is 12.5, and a t outside 0 to 1 extrapolates.
qreal mix(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

QVariant mixColors(const QColor& a, const QColor& b, qreal t) {
    // Both colours are converted to RGB so their components, alpha included, are mixed in the same
    // space.
    const QColor from = a.toRgb();
    const QColor to = b.toRgb();
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF(), t)),
                            static_cast<float>(mix(from.greenF(), to.greenF(), t)),
                            static_cast<float>(mix(from.blueF(), to.blueF(), t)),
                            static_cast<float>(mix(from.alphaF(), to.alphaF(), t)));
}

QVariant mixPaths(const QPainterPath& a, const QPainterPath& b, qreal t) {
    // Paths are mixed only point by point, so a different element count or element type makes the
    // value jump at t = 1.
    if (a.elementCount() != b.elementCount()) {
        return t < 1.0 ? QVariant::fromValue(a) : QVariant::fromValue(b);
    }
    QPainterPath result = a;
    for (int i = 0; i < a.elementCount(); ++i) {
        const auto& from = a.elementAt(i);
        const auto& to = b.elementAt(i);
        if (from.type != to.type) {
            return t < 1.0 ? QVariant::fromValue(a) : QVariant::fromValue(b);
        }
        result.setElementPositionAt(i, mix(from.x, to.x, t), mix(from.y, to.y, t));
    }
    return QVariant::fromValue(result);
}

}  // namespace

QVariant interpolateValue(const QVariant& from, const QVariant& to, qreal t) {
    // An invalid end takes the other value at once, whatever the progress.
    if (!from.isValid()) {
        return to;
    }
    if (!to.isValid()) {
        return from;
    }
    // The type comes from the end value; for points, sizes and rectangles the start is converted,
    // so a QPoint and a QPointF blend into a QPointF.
    const int type = to.userType();
    if (type == QMetaType::QColor && from.userType() == QMetaType::QColor) {
        return mixColors(from.value<QColor>(), to.value<QColor>(), t);
    }
    if (type == QMetaType::QPointF || type == QMetaType::QPoint) {
        const QPointF a = from.toPointF();
        const QPointF b = to.toPointF();
        return QPointF(mix(a.x(), b.x(), t), mix(a.y(), b.y(), t));
    }
    if (type == QMetaType::QSizeF || type == QMetaType::QSize) {
        const QSizeF a = from.toSizeF();
        const QSizeF b = to.toSizeF();
        return QSizeF(mix(a.width(), b.width(), t), mix(a.height(), b.height(), t));
    }
    if (type == QMetaType::QRectF || type == QMetaType::QRect) {
        const QRectF a = from.toRectF();
        const QRectF b = to.toRectF();
        return QRectF(mix(a.x(), b.x(), t), mix(a.y(), b.y(), t), mix(a.width(), b.width(), t),
                      mix(a.height(), b.height(), t));
    }
    if (type == qMetaTypeId<QPainterPath>() && from.userType() == type) {
        return mixPaths(from.value<QPainterPath>(), to.value<QPainterPath>(), t);
    }
    if (type == QMetaType::QVariantList && from.userType() == QMetaType::QVariantList) {
        const auto a = from.toList();
        const auto b = to.toList();
        // Lists of different lengths jump; equal lists recurse element by element, so gradient
        // stops blend pairwise.
        if (a.size() != b.size()) {
            return t < 1.0 ? from : to;
        }
        QVariantList result;
        result.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            result.push_back(interpolateValue(a[i], b[i], t));
        }
        return result;
    }
    bool fromIsNumber = false;
    bool toIsNumber = false;
    const double a = from.toDouble(&fromIsNumber);
    const double b = to.toDouble(&toIsNumber);
    // Bool also converts to a number, so it is excluded and jumps instead of blending; a blended
    // number comes back as a double.
    if (fromIsNumber && toIsNumber && type != QMetaType::Bool) {
        return mix(a, b, t);
    }
    // Example: two non-numeric strings give the start at t = 0.9 and the end at t = 1.
    return t < 1.0 ? from : to;
}

}  // namespace kit
