#include "View/ToolKitPanel.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Animation.h"
#include "kit/HoverTracker.h"

#include <QMouseEvent>

ToolKitPanel::ToolKitPanel(QWidget* parent) : kit::View(parent) {
    // One tracker for the card's life: a tracking area added at every change of window would pile up
    // and report each crossing once per area.
    kit::HoverTracker::attach(
        this, [this] { mouseEntered(); }, [this] { mouseExited(); }, false);
}

void ToolKitPanel::initial(const QString& cardName, kit::TextField* title, kit::TextField* description,
                           qreal radius, std::function<void(ToolKitPanel*)> handler) {
    name = cardName;
    titleLabel = title;
    descriptionLabel = description;
    clickEvent = std::move(handler);
    const kit::LayerPtr root = layer();
    root->removeAllAnimations();
    root->setMasksToBounds(true);
    root->setCornerRadius(radius);
    root->setBackgroundColor(UIInfo::defaults().nsColor(normalColor));
    hoverLabel(false);
    update();
}

void ToolKitPanel::mouseEntered() {
    bgLayerAnimation(true);
    hoverLabel(true);
}

void ToolKitPanel::mouseExited() {
    bgLayerAnimation(false);
    hoverLabel(false);
}

void ToolKitPanel::mousePressEvent(QMouseEvent* event) {
    // Kept here: the page behind the card must not see the press.
    event->accept();
    if (clickEvent) clickEvent(this);
}

void ToolKitPanel::draw(QPainter& /*painter*/, const QRect& /*dirty*/) {
    // The layer paints the rounded fill; a square fill of the view would cover its corners.
}

void ToolKitPanel::bgLayerAnimation(bool state) {
    const kit::LayerPtr root = layer();
    root->removeAllAnimations();
    const QColor normal = UIInfo::defaults().nsColor(normalColor);
    const QColor hover = UIInfo::defaults().nsColor(hoverColor);
    kit::Animation fade = kit::Animation::basic(QStringLiteral("backgroundColor"), state ? normal : hover,
                                                state ? hover : normal, hoverDurationMs);
    fade.timing = kit::TimingFunction::Linear;
    fade.holdingFinalValue();
    root->addAnimation(std::move(fade), QStringLiteral("layerBackgroundColorAnimation"));
}

void ToolKitPanel::hoverLabel(bool state) {
    const auto restyle = [](kit::TextField* label, const TextStyle& style) {
        if (!label) return;
        label->setAttributedStringValue(UIUtil::instance().getAttributedString(
            label->stringValue(), style.font, style.color, kit::TextAlignment::Center));
    };
    restyle(titleLabel, state ? hoverTitleStyle : normalTitleStyle);
    restyle(descriptionLabel, state ? hoverDescriptionStyle : normalDescriptionStyle);
}
