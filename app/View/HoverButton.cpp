/*
 * Drives the hover fade of a text button. initial() stores the looks and calls build(), which puts
 * a rounded background layer under the title in the rest colour and styles the title with the
 * hover look. The hover tracker attached in the constructor calls mouseEntered() and
 * mouseExited(). Once built_ is set, each of them fades the background through
 * fadeButtonBackground() and restyles the title, looking a name up in the style table before
 * falling back to the stored record.
 */
#include "View/HoverButton.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/HoverTracker.h"

HoverButton::HoverButton(QWidget* parent) : kit::Button(parent) {
    kit::HoverTracker::attach(this, [this] { mouseEntered(); }, [this] { mouseExited(); }, false);
}

void HoverButton::initial(const MyUI& normal, const MyUI& hover, qreal radius) {
    normalStyleUI = normal;
    hoverStyleUI = hover;
    build(normal.color(), hover, radius);
}

void HoverButton::initial(const QString& normal, const QString& hover, qreal radius) {
    normalStyle = normal;
    hoverStyle = hover;
    build(UIInfo::defaults().nsColor(normal), UIInfo::defaults().nsMyUI(hover), radius);
}

void HoverButton::build(const QColor& normalColor, const MyUI& hoverTitle, qreal radius) {
    // Taking the layer off and clearing its animations first lets a second initial() rebuild
    // without stacking a second background or keeping an old fade.
    bgLayer_->removeAllAnimations();
    bgLayer_->removeFromSuperlayer();
    const kit::LayerPtr root = layer();
    root->setMasksToBounds(true);
    root->setCornerRadius(radius);
    bgLayer_->setCornerRadius(radius);
    // Anchored at the origin and sized from the root's frame as it is now, so a later resize
    // leaves the background at its old size until initial() runs again.
    bgLayer_->setAnchorPoint(QPointF(0, 0));
    bgLayer_->setBounds(QRectF(QPointF(0, 0), root->frame().size()));
    bgLayer_->setBackgroundColor(normalColor);
    root->addSublayer(bgLayer_);
    // The shadow the look asks for lies outside the clipped bounds, so none is drawn.
    restyleTitle(hoverTitle);
    built_ = true;
}

QVariant HoverButton::lookColor(const QString& name, const std::optional<MyUI>& record) const {
    // A non-empty name wins over the record; with neither, the result is an empty QVariant.
    if (!name.isEmpty()) return UIInfo::defaults().nsColor(name);
    if (record) return record->color();
    return {};
}

std::optional<MyUI> HoverButton::lookTitle(const QString& name, const std::optional<MyUI>& record) const {
    if (!name.isEmpty()) return UIInfo::defaults().nsMyUI(name);
    return record;
}

void HoverButton::restyleTitle(const std::optional<MyUI>& style) {
    if (!style) return;
    setAttributedTitle(UIUtil::instance().getAttributedString(title(), *style, kit::TextAlignment::Center));
}

void HoverButton::mouseEntered() {
    setCursor(Qt::PointingHandCursor);
    // Before build() there is no background or title style to change.
    if (!built_) return;
    bgLayerAnimation(true);
    restyleTitle(lookTitle(normalStyle, normalStyleUI));
}

void HoverButton::mouseExited() {
    setCursor(Qt::ArrowCursor);
    if (!built_) return;
    bgLayerAnimation(false);
    restyleTitle(lookTitle(hoverStyle, hoverStyleUI));
}

void HoverButton::bgLayerAnimation(bool state) {
    const QVariant normal = lookColor(normalStyle, normalStyleUI);
    const QVariant hover = lookColor(hoverStyle, hoverStyleUI);
    // Each transition starts from its own starting look, not from what is on screen.
    fadeButtonBackground(*bgLayer_, state ? normal : hover, state ? hover : normal, 300);
}

void fadeButtonBackground(kit::Layer& layer, const QVariant& from, const QVariant& to, int durationMs) {
    layer.removeAllAnimations();
    auto animation = kit::Animation::basic(QStringLiteral("backgroundColor"), from, to, durationMs).holdingFinalValue();
    animation.timing = kit::TimingFunction::EaseInEaseOut;
    layer.addAnimation(animation, QStringLiteral("bgLayerBackgroundColorAnimation"));
}
