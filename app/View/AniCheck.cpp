/*
 * Draws a check mark as a filled quarter disc on a shape layer and animates its scale.
 * awakeFromNib leads to initView, which puts the layer on a new inner view at scale 0, pinned at
 * the lower-left corner. Each later state change removes any running animation and adds a 250 ms
 * scale animation between 0 and 1, held at its end value.
 */
#include "View/AniCheck.h"

#include "Util/UIInfo.h"

namespace {

const QString kScale = QStringLiteral("transform.scale");

}  // namespace

AniCheck::AniCheck(QWidget* parent) : kit::View(parent) {}

void AniCheck::setState(bool state) {
    // Setting the value the view already holds does nothing, so repeated calls do not restart the
    // animation.
    if (state == state_) return;
    state_ = state;
    updateView(state);
}

QPainterPath AniCheck::startPath() const {
    QPainterPath path;
    path.addRect(QRectF(-1, height(), 1, 1));
    return path;
}

QPainterPath AniCheck::finalPath() const {
    // For example, width 20 gives radius 16, and the arc runs from (0, h−16) clockwise to (16, h).
    const qreal r = width() - 4;
    const QPointF corner(0, height());
    QPainterPath path;
    path.moveTo(corner);
    path.lineTo(corner.x(), corner.y() - r);
    path.arcTo(QRectF(corner.x() - r, corner.y() - r, 2 * r, 2 * r), 90, -90);
    path.closeSubpath();
    return path;
}

void AniCheck::awakeFromNib() {
    layer();
    update();
    initView();
}

void AniCheck::initView() {
    auto* inner = kit::View::make(this);
    inner->setGeometry(rect());
    animateView = inner;
    // The kit cannot blend the empty square into the disc (unlike elements), so the mark is drawn
    // whole and scaled about the lower-left corner; scale 0 is the empty look.
    shapeLayer_->setPath(finalPath());
    shapeLayer_->setFillColor(UIInfo::defaults().nsColor(QStringLiteral("TextFontHover")));
    shapeLayer_->setStrokeColor(QColor());
    shapeLayer_->setFrame(QRectF(QPointF(0, 0), size()));
    // Anchor (0,1) together with position (0, height) pins the layer's lower-left corner, so
    // scaling grows and shrinks from that corner.
    shapeLayer_->setAnchorPoint(QPointF(0, 1));
    shapeLayer_->setPosition(QPointF(0, height()));
    shapeLayer_->setModelValue(kScale, 0.0);
    inner->layer()->addSublayer(shapeLayer_);
    inner->show();
}

void AniCheck::updateView(bool state) {
    shapeLayer_->removeAllAnimations();
    shapeLayer_->setPath(finalPath());
    // The start and end values are fixed, 0→1 or 1→0, so a change made mid-animation jumps to the
    // far end before animating; holdingFinalValue keeps the end value after the animation
    // finishes.
    auto animation = kit::Animation::basic(kScale, state ? 0.0 : 1.0, state ? 1.0 : 0.0, 250).holdingFinalValue();
    animation.timing = kit::TimingFunction::EaseInEaseOut;
    shapeLayer_->addAnimation(animation, QStringLiteral("pathAnimation"));
}
