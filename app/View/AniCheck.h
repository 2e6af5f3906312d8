#pragma once

#include <QPainterPath>
#include <QPointer>

#include <memory>

#include "kit/Builder.h"
#include "kit/ShapeLayer.h"
#include "kit/View.h"

// A mark in the highlight colour that grows in from the lower-left corner when `state` becomes true and
// shrinks back when it becomes false. The owner sets `state`; the view has no mouse handling.
class AniCheck : public kit::View, public kit::Awakable {
    Q_OBJECT
public:
    explicit AniCheck(QWidget* parent = nullptr);

    QPointer<kit::View> animateView;
    bool state() const { return state_; }
    // A change animates; the value it already holds does nothing.
    void setState(bool state);
    const std::shared_ptr<kit::ShapeLayer>& shapeLayer() const { return shapeLayer_; }

    // The empty look: a one-point square just outside the lower-left corner.
    QPainterPath startPath() const;
    // The mark: the quarter disc of radius width − 4 about the lower-left corner.
    QPainterPath finalPath() const;

    // Each call builds a new inner view and moves the mark onto it; earlier ones stay, empty.
    void initView();
    void updateView(bool state);
    void awakeFromNib() override;

private:
    bool state_ = false;
    const std::shared_ptr<kit::ShapeLayer> shapeLayer_ = kit::ShapeLayer::make();
};
