/*
 * Builds the look and hover behaviour of a rounded action button from two text styles. The
 * constructor resolves both styles and attaches a hover tracker; awakeFromNib clips the root layer
 * to its rounded corners and adds a flat or gradient background layer; pointer enter and leave
 * swap the title style and fade that background when hoverRuns allows it.
 */
#include "View/StartButton.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/HoverButton.h"
#include "kit/HoverTracker.h"

StartButton::StartButton(QWidget* parent)
    : kit::Button(parent),
      normalStyle(UIInfo::defaults().nsMyUI(QStringLiteral("Font#16"), QStringLiteral("MainTextHoverColor"))),
      hoverStyle(UIInfo::defaults().nsMyUI(QStringLiteral("Font#16"), QStringLiteral("WhiteColor"))) {
    kit::HoverTracker::attach(this, [this] { mouseEntered(); }, [this] { mouseExited(); }, false);
}

void StartButton::awakeFromNib() {
    setWantsLayer(false);
    // Replaces the background layer made at construction.
    bgLayer = kit::ShapeLayer::make();
    const kit::LayerPtr root = layer();
    root->setCornerRadius(radius);
    root->setMasksToBounds(true);
    root->setBackgroundColor(Qt::transparent);
    // The shadow the look asks for lies outside the clipped bounds, so none is drawn.
    bgLayer->setCornerRadius(radius);
    bgLayer->setBounds(QRectF(QPointF(0, 0), size()));
    // Anchored at the origin and sized to the button at the moment of awakening.
    bgLayer->setAnchorPoint(QPointF(0, 0));
    if (UIInfo::defaults().mode() == QLatin1String("Light")) {
        bgLayer->setBackgroundColor(normalStyle.color());
    } else {
        auto gradient = UIUtil::instance().getGradientLayer(
            bgLayer->bounds(), UIInfo::defaults().nsGradualColor(QStringLiteral("MainGradualColors")), {0.0, 1.0},
            QPointF(0, 0), QPointF(1, 0));
        gradient->setAnchorPoint(QPointF(0, 0));
        gradient->setPosition(QPointF(0, 0));
        bgLayer->addSublayer(gradient);
    }
    // At rest the title uses the hover style's colour; under the pointer it takes the normal
    // style's.
    restyleTitle(hoverStyle);
    root->addSublayer(bgLayer);
}

void StartButton::updateTitle(const QString& newTitle) {
    setAttributedTitle(UIUtil::instance().getAttributedString(newTitle, hoverStyle, kit::TextAlignment::Center));
    bgLayerAnimation(false);
}

bool StartButton::hoverRuns() const {
    // The mode is read at each crossing, not the one the look was built in.
    return status && UIInfo::defaults().mode() == QLatin1String("Light");
}

void StartButton::mouseEntered() {
    // The cursor changes even when no hover look runs.
    setCursor(Qt::PointingHandCursor);
    if (!hoverRuns()) return;
    restyleTitle(normalStyle);
    bgLayerAnimation(true);
}

void StartButton::mouseExited() {
    setCursor(Qt::ArrowCursor);
    if (!hoverRuns()) return;
    restyleTitle(hoverStyle);
    bgLayerAnimation(false);
}

void StartButton::restyleTitle(const MyUI& style) {
    setAttributedTitle(UIUtil::instance().getAttributedString(title(), style, kit::TextAlignment::Center));
}

void StartButton::bgLayerAnimation(bool state) {
    const QColor normal = normalStyle.color();
    const QColor hover = hoverStyle.color();
    // Entering fades from the normal style's colour to the hover style's over 250 ms; leaving
    // fades back.
    fadeButtonBackground(*bgLayer, state ? normal : hover, state ? hover : normal, 250);
}
