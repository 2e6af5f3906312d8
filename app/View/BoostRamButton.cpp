/*
 * A button whose gradient sublayer widens across a flat, rounded background to show progress. The
 * constructor resolves the style keys once. initial() removes every sublayer and installs the
 * gradient at zero width. Each setProcessValue call then animates the gradient's bounds over 300
 * ms, from the previous fraction of the width to the new one.
 */
#include "View/BoostRamButton.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"

BoostRamButton::BoostRamButton(QWidget* parent)
    : kit::Button(parent),
      fontStyle(UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("WhiteColor"))),
      bgColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor"))),
      gradientColors(UIInfo::defaults().nsGradualColor(QStringLiteral("MainGradualColors"))) {}

void BoostRamButton::setProcessValue(double value) {
    // The old value is kept before it is overwritten, so the animation starts from the previous
    // fraction.
    const double previous = processValue_;
    processValue_ = value;
    boosting(previous);
}

void BoostRamButton::initial(qreal radius) {
    gradientLayer_->removeAllAnimations();
    gradientLayer_->removeFromSuperlayer();
    const kit::LayerPtr root = layer();
    root->setMasksToBounds(true);
    root->setCornerRadius(radius);
    root->setBackgroundColor(bgColor);
    // The sublayer list is copied first, because removing layers while looping over the live list
    // would change it mid-loop.
    for (const auto& sublayer : std::vector<kit::LayerPtr>(root->sublayers())) sublayer->removeFromSuperlayer();
    // Anchor (0,0) keeps the left edge fixed, so a change in bounds widens the bar to the right.
    gradientLayer_->setAnchorPoint(QPointF(0, 0));
    gradientLayer_->setBounds(QRectF(0, 0, 0, height()));
    gradientLayer_->setColors(gradientColors);
    gradientLayer_->setLocations({0.0, 1.0});
    root->addSublayer(gradientLayer_);
    // The current title is redrawn in the button's font style, centred.
    setAttributedTitle(UIUtil::instance().getAttributedString(title(), fontStyle, kit::TextAlignment::Center));
}

void BoostRamButton::reset() {
    // Animates from the current fraction down to 0 before the label changes.
    setProcessValue(0);
    setAttributedTitle(
        UIUtil::instance().getAttributedString(QStringLiteral("Boost RAM"), fontStyle, kit::TextAlignment::Center));
}

void BoostRamButton::boosting(double previous) {
    gradientLayer_->removeAllAnimations();
    const qreal w = width();
    const qreal h = height();
    // A negative width would reach left of the button, where the rounded mask cuts it away.
    auto animation = kit::Animation::basic(QStringLiteral("bounds"), QRectF(0, 0, w * previous, h),
                                           QRectF(0, 0, w * processValue_, h), 300)
                         .holdingFinalValue();
    animation.timing = kit::TimingFunction::Linear;
    gradientLayer_->addAnimation(animation, QStringLiteral("Animation"));
}
