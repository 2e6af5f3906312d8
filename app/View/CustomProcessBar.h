#pragma once

#include <QColor>
#include <QPainterPath>

#include <memory>

#include "kit/ShapeLayer.h"
#include "kit/View.h"

// A horizontal progress bar: a rounded track whose knob grows from the left edge to `percentage` of
// the width. Each assignment animates the knob from the previous stored fraction in 0.13 s. Nothing is
// clamped: the track's rounded mask cuts a fraction over 1, and a negative one shows nothing.
class CustomProcessBar : public kit::View {
    Q_OBJECT
public:
    explicit CustomProcessBar(QWidget* parent = nullptr);

    const std::shared_ptr<kit::ShapeLayer>& processKnob() const { return processKnob_; }
    qreal radius = 0;
    qreal percentage() const { return percentage_; }
    void setPercentage(qreal percentage);

    void initial(qreal radius, const QColor& processKnobColor, const QColor& backgroundColor = QColor(242, 244, 244));
    // Animates from `value` to the stored percentage, which stays as it is.
    void setPercentageValue(qreal value);

    // A rounded rectangle at the origin whose elements are alike for every width (zero and negative
    // included), so the kit can blend one into another.
    static QPainterPath knobPath(qreal width, qreal height, qreal radius);

private:
    const std::shared_ptr<kit::ShapeLayer> processKnob_ = kit::ShapeLayer::make();
    qreal percentage_ = 0;
};
