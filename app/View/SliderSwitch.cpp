/*
 * Draws an on/off switch as a layered track plus a separate knob view. The constructor takes
 * default colours from the style table and creates the knob unparented and empty; awakeFromNib
 * parents it, makes it a square of the switch's shorter side, draws it as a filled circle and
 * styles the track layer. setStatus stores the state, and updateStatus moves the knob to
 * knobOrigin for it and fades the track colour.
 */
#include "View/SliderSwitch.h"

#include <QMouseEvent>

#include "Util/UIInfo.h"
#include "kit/AnimationContext.h"
#include "kit/HoverTracker.h"

SliderSwitch::SliderSwitch(QWidget* parent)
    : kit::View(parent),
      borderColor(UIInfo::defaults().nsColor(QStringLiteral("LightGrayColor"))),
      sliderTrackColor(UIInfo::defaults().nsColor(QStringLiteral("DarkGrayColor"))),
      sliderTrackActiveColor(UIInfo::defaults().nsColor(QStringLiteral("TextFontHover"))),
      knobColor(UIInfo::defaults().nsColor(QStringLiteral("WhiteColor"))),
      sliderKnob_(new kit::View()) {
    sliderKnob_->resize(0, 0);
    kit::HoverTracker::attach(this, {}, {});
}

SliderSwitch::~SliderSwitch() {
    // A knob never placed in the switch has no parent to delete it.
    if (!sliderKnob_->parentWidget()) delete sliderKnob_;
}

void SliderSwitch::setStatus(bool status) {
    status_ = status;
    updateStatus();
}

void SliderSwitch::initial(qreal width, const QColor& border, const QColor& track, const QColor& active,
                           const QColor& knob) {
    borderWidth = width;
    borderColor = border;
    sliderTrackColor = track;
    sliderTrackActiveColor = active;
    knobColor = knob;
}

void SliderSwitch::awakeFromNib() {
    const kit::LayerPtr root = layer();
    root->setCornerRadius(8);
    root->setBorderWidth(borderWidth);
    root->setBorderColor(borderColor);
    root->setBackgroundColor(sliderTrackColor);

    // Example: a 40 by 20 switch gets a 20-pixel knob, at (0, 0) off and (20, 0) on; a 20 by 40
    // switch puts it at (0, 20) off and (0, 0) on.
    const int side = std::min(width(), height());
    sliderKnob_->setParent(this);
    sliderKnob_->resize(side, side);
    sliderKnob_->move(knobOrigin(false));
    auto circle = kit::ShapeLayer::make();
    circle->setFrame(QRectF(0, 0, side, side));
    QPainterPath path;
    path.addEllipse(QPointF(side / 2.0, side / 2.0), side / 2.0, side / 2.0);
    circle->setPath(path);
    circle->setFillColor(knobColor);
    sliderKnob_->layer()->addSublayer(circle);
    sliderKnob_->show();
}

QPoint SliderSwitch::knobOrigin(bool on) const {
    const QSize knob = sliderKnob_->size();
    // Off rests at the start, the bottom-left corner; a tall switch is on at the top.
    if (!on) return {0, height() - knob.height()};
    if (height() > width()) return {0, 0};
    return {width() - knob.width(), height() - knob.height()};
}

void SliderSwitch::updateStatus() {
    const QPoint target = knobOrigin(status_);
    // Inside an animation group already running, the knob move joins that group; otherwise it runs
    // in a group of its own.
    if (auto* context = kit::AnimationContext::current()) {
        context->animate(sliderKnob_, "pos", target);
    } else {
        kit::AnimationContext::runAnimationGroup([&](kit::AnimationContext& group) {
            group.animate(sliderKnob_, "pos", target);
        });
    }
    // Without a layer only the knob moves; the track colour stays as it was.
    if (!wantsLayer()) return;
    const kit::LayerPtr root = layer();
    root->removeAllAnimations();
    // Each transition starts from the other state's colour, not from what is on screen.
    auto animation = kit::Animation::basic(QStringLiteral("backgroundColor"),
                                           status_ ? sliderTrackColor : sliderTrackActiveColor,
                                           status_ ? sliderTrackActiveColor : sliderTrackColor)
                         .holdingFinalValue();
    animation.timing = kit::TimingFunction::Linear;
    root->addAnimation(animation, QStringLiteral("sliderTrackAnimation"));
}

void SliderSwitch::mousePressEvent(QMouseEvent* event) {
    // Accepted so the parent never receives the press; the state changes only when the owner calls
    // setStatus.
    event->accept();
    if (clickAction) clickAction(this);
}
