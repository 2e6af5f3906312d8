#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <memory>

#include "kit/GradientLayer.h"
#include "kit/Layer.h"

class QWidget;

namespace kit {

// Makes a widget layer-backed: a View's own root layer, or for any other widget a layer painted under
// its content (and sublayers over it) by a helper object attached to the widget.
LayerPtr ensureLayer(QWidget* widget);
// The widget's layer when it is layer-backed, else null.
LayerPtr layerOf(QWidget* widget);

// Gives the widget's layer a background colour; the radius form sets the corner radius first.
// Neither clips, borders nor shadows, and the colour does not follow later theme changes.
void setBackground(QWidget* widget, const QColor& color);
void setBackground(QWidget* widget, const QColor& color, qreal radius);

// A new gradient layer with no superlayer: frame, colours, locations (0, 0.5, 1 when not given, whatever
// the number of colours), start point (0, 0) and end point (0, 1) unless given.
std::shared_ptr<GradientLayer> makeGradientLayer(const QRectF& rect, const QList<QColor>& colors);
std::shared_ptr<GradientLayer> makeGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                 const QList<qreal>& locations);
std::shared_ptr<GradientLayer> makeGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                 const QList<qreal>& locations, const QPointF& startPoint,
                                                 const QPointF& endPoint);

}  // namespace kit
