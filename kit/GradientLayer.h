#pragma once

#include <QList>

#include "kit/Layer.h"

namespace kit {

// An axial gradient over the bounds. Start and end points are in the unit space of the layer as on the
// platform: (0, 0) is the bottom-left corner and y grows upwards, so the default (0.5, 0) → (0.5, 1)
// runs from the bottom edge to the top edge. Empty locations spread the colours evenly.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make() { return std::shared_ptr<GradientLayer>(new GradientLayer()); }

    const QList<QColor>& colors() const { return colors_; }
    void setColors(const QList<QColor>& colors);
    const QList<qreal>& locations() const { return locations_; }
    void setLocations(const QList<qreal>& locations);
    QPointF startPoint() const { return startPoint_; }
    void setStartPoint(const QPointF& point);
    QPointF endPoint() const { return endPoint_; }
    void setEndPoint(const QPointF& point);

    // "colors" and "locations" travel as QVariantList for animations.
    QVariant modelValue(const QString& keyPath) const override;
    bool setModelValue(const QString& keyPath, const QVariant& value) override;

    // Where a unit point lands in bounds coordinates of the given size (y flipped into Qt's space).
    static QPointF unitPointToBounds(const QPointF& unit, const QSizeF& size);

protected:
    GradientLayer() = default;
    void drawContent(QPainter& painter) const override;

private:
    QList<QColor> colors_;
    QList<qreal> locations_;
    QPointF startPoint_{0.5, 0.0};
    QPointF endPoint_{0.5, 1.0};
};

}  // namespace kit
