/*
 * Paints a linear gradient as a layer. Each setter stores a model value and marks the layer for
 * redisplay, and modelValue and setModelValue expose colors, locations, startPoint and endPoint by
 * key path as variant lists and points, handing every other key to Layer. Drawing reads
 * presentation values rather than fields, so it paints whatever those key paths currently present.
 */
#include "kit/GradientLayer.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kit {

void GradientLayer::setColors(const QList<QColor>& colors) {
    colors_ = colors;
    setNeedsDisplay();
}

void GradientLayer::setLocations(const QList<qreal>& locations) {
    locations_ = locations;
    setNeedsDisplay();
}

void GradientLayer::setStartPoint(const QPointF& point) {
    startPoint_ = point;
    setNeedsDisplay();
}

void GradientLayer::setEndPoint(const QPointF& point) {
    endPoint_ = point;
    setNeedsDisplay();
}

// Colors and locations come back as variant lists so they travel through the same key-path
// interface as the base's values.
QVariant GradientLayer::modelValue(const QString& keyPath) const {
    if (keyPath == QLatin1String("colors")) {
        QVariantList list;
        for (const auto& color : colors_) list.push_back(color);
        return list;
    }
    if (keyPath == QLatin1String("locations")) {
        QVariantList list;
        for (const auto location : locations_) list.push_back(location);
        return list;
    }
    if (keyPath == QLatin1String("startPoint")) return startPoint_;
    if (keyPath == QLatin1String("endPoint")) return endPoint_;
    return Layer::modelValue(keyPath);
}

// True for the four gradient keys; any other key returns what Layer::setModelValue returns.
bool GradientLayer::setModelValue(const QString& keyPath, const QVariant& value) {
    if (keyPath == QLatin1String("colors")) {
        QList<QColor> colors;
        for (const auto& entry : value.toList()) colors.push_back(entry.value<QColor>());
        setColors(colors);
    } else if (keyPath == QLatin1String("locations")) {
        QList<qreal> locations;
        for (const auto& entry : value.toList()) locations.push_back(entry.toReal());
        setLocations(locations);
    } else if (keyPath == QLatin1String("startPoint")) {
        setStartPoint(value.toPointF());
    } else if (keyPath == QLatin1String("endPoint")) {
        setEndPoint(value.toPointF());
    } else {
        return Layer::setModelValue(keyPath, value);
    }
    return true;
}

// Unit points count y upwards, so y is flipped: (0.5, 0) in a 200 by 100 layer maps to (100, 100),
// the bottom middle.
QPointF GradientLayer::unitPointToBounds(const QPointF& unit, const QSizeF& size) {
    return {unit.x() * size.width(), (1.0 - unit.y()) * size.height()};
}

void GradientLayer::drawContent(QPainter& painter) const {
    const QVariantList colors = presentationValue(QStringLiteral("colors")).toList();
    if (colors.isEmpty()) {
        return;
    }
    const QVariantList locations = presentationValue(QStringLiteral("locations")).toList();
    const QRectF rect = presentationValue(QStringLiteral("bounds")).toRectF();
    // Both ends are offset by the bounds' top-left so the gradient lines up with the filled
    // rectangle.
    QLinearGradient gradient(unitPointToBounds(presentationValue(QStringLiteral("startPoint")).toPointF(), rect.size()) + rect.topLeft(),
                             unitPointToBounds(presentationValue(QStringLiteral("endPoint")).toPointF(), rect.size()) + rect.topLeft());
    const auto count = colors.size();
    for (qsizetype i = 0; i < count; ++i) {
        qreal at = 0;
        // Explicit locations are used only when there are at least as many as colors; otherwise
        // stops are spread evenly, 3 colors giving 0, 0.5 and 1, and a single color sitting at 0.
        // Every stop is clamped to 0 to 1.
        if (locations.size() >= count) {
            at = locations[i].toReal();
        } else if (count > 1) {
            at = static_cast<qreal>(i) / static_cast<qreal>(count - 1);
        }
        gradient.setColorAt(std::clamp(at, 0.0, 1.0), colors[i].value<QColor>());
    }
    painter.fillRect(rect, gradient);
}

}  // namespace kit
