/*
 * Gives plain widgets a root layer by attaching a LayerHost child that filters the widget's
 * events: it keeps the layer's frame at the widget's size and wraps each paint as background,
 * widget content, then sublayers. layerOf finds that host by object name among direct children,
 * while widgets that are LayerOwners supply their own layer. The setBackground helpers and
 * gradient factories only configure layers.
 */
#include "kit/Backgrounds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>


namespace kit {

namespace {

// Paints a root layer around a plain widget's own paintEvent: background first, then the widget,
// then the sublayers, as a layer-backed view of the platform does.
class LayerHost : public QObject {
public:
    // Parented to the widget, so the host goes away with it; the object name is what layerOf
    // searches for.
    explicit LayerHost(QWidget* widget) : QObject(widget), layer_(Layer::make()) {
        setObjectName(QStringLiteral("kit.LayerHost"));
        layer_->setFrame(QRectF(QPointF(0, 0), widget->size()));
        layer_->setHost(widget);
        widget->installEventFilter(this);
    }
    const LayerPtr& layer() const { return layer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Resize) {
            layer_->setFrame(QRectF(QPointF(0, 0), widget->size()));
        } else if (event->type() == QEvent::Paint && !inPaint_) {
            {
                QPainter painter(widget);
                painter.setRenderHint(QPainter::Antialiasing, true);
                clipToRootLayer(painter, *layer_);
                layer_->paintBackground(painter);
            }
            inPaint_ = true;
            // The same event is delivered again with inPaint_ set, so this filter passes it to the
            // widget's paintEvent instead of recursing.
            QCoreApplication::sendEvent(widget, event);
            inPaint_ = false;
            QPainter painter(widget);
            painter.setRenderHint(QPainter::Antialiasing, true);
            clipToRootLayer(painter, *layer_);
            layer_->paintSublayers(painter);
            // Consumes the original event so the widget does not paint a second time.
            return true;
        }
        return false;
    }

private:
    LayerPtr layer_;
    bool inPaint_ = false;
};

}  // namespace

LayerPtr layerOf(QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    if (auto* owner = dynamic_cast<LayerOwner*>(widget)) {
        // A LayerOwner answers only when it wants a layer, and no host is searched for it.
        return owner->wantsLayer() ? owner->layer() : nullptr;
    }
    auto* host = widget->findChild<QObject*>(QStringLiteral("kit.LayerHost"), Qt::FindDirectChildrenOnly);
    return host ? static_cast<LayerHost*>(host)->layer() : nullptr;
}

LayerPtr ensureLayer(QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    if (auto* owner = dynamic_cast<LayerOwner*>(widget)) {
        // Returned whatever wantsLayer says.
        return owner->layer();
    }
    if (auto existing = layerOf(widget)) {
        return existing;
    }
    // The new host is owned by the widget as its child, so later calls find it instead of adding
    // another.
    return (new LayerHost(widget))->layer();
}

void setBackground(QWidget* widget, const QColor& color) {
    if (auto layer = ensureLayer(widget)) {
        layer->setBackgroundColor(color);
    }
}

void setBackground(QWidget* widget, const QColor& color, qreal radius) {
    if (auto layer = ensureLayer(widget)) {
        layer->setCornerRadius(radius);
        layer->setBackgroundColor(color);
    }
}

std::shared_ptr<GradientLayer> makeGradientLayer(const QRectF& rect, const QList<QColor>& colors) {
    return makeGradientLayer(rect, colors, {0.0, 0.5, 1.0});
}

std::shared_ptr<GradientLayer> makeGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                 const QList<qreal>& locations) {
    return makeGradientLayer(rect, colors, locations, QPointF(0, 0), QPointF(0, 1));
}

std::shared_ptr<GradientLayer> makeGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                 const QList<qreal>& locations, const QPointF& startPoint,
                                                 const QPointF& endPoint) {
    auto layer = GradientLayer::make();
    layer->setFrame(rect);
    layer->setColors(colors);
    layer->setLocations(locations);
    layer->setStartPoint(startPoint);
    layer->setEndPoint(endPoint);
    return layer;
}

}  // namespace kit
