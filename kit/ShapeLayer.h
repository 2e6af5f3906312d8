#pragma once

#include <QPainterPath>

#include "kit/Layer.h"

namespace kit {

// A layer that fills and strokes a path given in its bounds coordinates. As on the platform the fill
// defaults to opaque black and the stroke to none; strokeStart/strokeEnd draw part of the outline.
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make() { return std::shared_ptr<ShapeLayer>(new ShapeLayer()); }

    const QPainterPath& path() const { return path_; }
    void setPath(const QPainterPath& path);
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color);
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(const QColor& color);
    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal width);
    qreal strokeStart() const { return strokeStart_; }
    void setStrokeStart(qreal start);
    qreal strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(qreal end);
    Qt::PenCapStyle lineCap() const { return lineCap_; }
    void setLineCap(Qt::PenCapStyle cap);
    Qt::PenJoinStyle lineJoin() const { return lineJoin_; }
    void setLineJoin(Qt::PenJoinStyle join);

    QVariant modelValue(const QString& keyPath) const override;
    bool setModelValue(const QString& keyPath, const QVariant& value) override;

protected:
    ShapeLayer() = default;
    void drawContent(QPainter& painter) const override;

private:
    QPainterPath path_;
    QColor fillColor_{Qt::black};
    QColor strokeColor_;
    qreal lineWidth_ = 1;
    qreal strokeStart_ = 0;
    qreal strokeEnd_ = 1;
    Qt::PenCapStyle lineCap_ = Qt::FlatCap;
    Qt::PenJoinStyle lineJoin_ = Qt::MiterJoin;
};

}  // namespace kit
