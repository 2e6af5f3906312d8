#include "View/CustomProcessBar.h"

#include <algorithm>
#include <cmath>

namespace {

// Control-point distance of a cubic that approximates a quarter circle.
constexpr qreal kKappa = 0.5522847498;

}  // namespace

CustomProcessBar::CustomProcessBar(QWidget* parent) : kit::View(parent) {}

void CustomProcessBar::setPercentage(qreal percentage) {
    const qreal previous = percentage_;
    percentage_ = percentage;
    setPercentageValue(previous);
}

void CustomProcessBar::initial(qreal newRadius, const QColor& processKnobColor, const QColor& backgroundColor) {
    radius = newRadius;
    const kit::LayerPtr root = layer();
    // The glow the look asks for lies outside the masked bounds, so none is drawn.
    root->setCornerRadius(radius);
    root->setBackgroundColor(backgroundColor);
    root->setMasksToBounds(true);
    processKnob_->setAnchorPoint(QPointF(0, 0));
    processKnob_->setPath(knobPath(percentage_ * width(), height(), radius));
    processKnob_->setFillColor(processKnobColor);
    processKnob_->setStrokeColor(QColor());
    root->addSublayer(processKnob_);
}

void CustomProcessBar::setPercentageValue(qreal value) {
    processKnob_->removeAllAnimations();
    auto animation = kit::Animation::basic(QStringLiteral("path"),
                                           QVariant::fromValue(knobPath(value * width(), height(), radius)),
                                           QVariant::fromValue(knobPath(percentage_ * width(), height(), radius)), 130)
                         .holdingFinalValue();
    animation.timing = kit::TimingFunction::EaseInEaseOut;
    processKnob_->addAnimation(animation, QStringLiteral("ProcessChangeAnimation"));
}

QPainterPath CustomProcessBar::knobPath(qreal width, qreal height, qreal radius) {
    // QPainterPath drops lines and curves of zero length, so a path built afresh would lose elements
    // at small widths; moving the points of one fixed outline keeps the element list for every width.
    static const QPainterPath outline = [] {
        QPainterPath path;
        path.moveTo(5, 0);
        path.lineTo(95, 0);
        path.cubicTo(98, 0, 100, 2, 100, 5);
        path.lineTo(100, 15);
        path.cubicTo(100, 18, 98, 20, 95, 20);
        path.lineTo(5, 20);
        path.cubicTo(2, 20, 0, 18, 0, 15);
        path.lineTo(0, 5);
        path.cubicTo(0, 2, 2, 0, 5, 0);
        path.closeSubpath();
        return path;
    }();
    // Corners shrink with a narrow bar instead of dropping out.
    const qreal direction = width < 0 ? -1 : 1;
    const qreal rx = direction * std::clamp(radius, 0.0, std::min(std::abs(width), height) / 2);
    const qreal ry = std::clamp(radius, 0.0, std::max(height, 0.0) / 2);
    const qreal kx = rx * kKappa;
    const qreal ky = ry * kKappa;
    const QPointF points[] = {
        {rx, 0},          {width - rx, 0},          {width - rx + kx, 0},     {width, ry - ky}, {width, ry},
        {width, height - ry}, {width, height - ry + ky}, {width - rx + kx, height}, {width - rx, height},
        {rx, height},     {rx - kx, height},        {0, height - ry + ky},    {0, height - ry}, {0, ry},
        {0, ry - ky},     {rx - kx, 0},             {rx, 0},
    };
    QPainterPath path = outline;
    constexpr int kPoints = int(std::size(points));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF& point = i < kPoints ? points[i] : points[0];
        path.setElementPositionAt(i, point.x(), point.y());
    }
    return path;
}
