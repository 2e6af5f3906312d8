/*
 * Draws one category row: changeStatus picks the chosen or normal icon, panel colour and title
 * colour from iconString and titleString, and makeLayout builds the widget the list's cell factory
 * hands out. The list calls awakeFromNib, fills those strings, then calls changeStatus.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionCategoryCellView.h"

#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionRowParts.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Backgrounds.h"
#include "kit/Image.h"

ExtensionCategoryCellView::ExtensionCategoryCellView(QWidget* parent) : kit::TableCellView(parent) {}

void ExtensionCategoryCellView::awakeFromNib() {
    kit::ensureLayer(bgView);
    // Reset here because the list's setCellView only ever sets it to false, for a category without
    // items.
    isEnabled = true;
}

void ExtensionCategoryCellView::changeStatus(bool newStatus) {
    UIInfo& styles = UIInfo::defaults();
    const bool light = styles.mode() == QLatin1String("Light");
    const auto styleTitle = [&](const char* color) {
        if (titleLabel) {
            titleLabel->setAttributedStringValue(UIUtil::instance().getAttibuteString(
                titleString, styles.nsMyUI(QStringLiteral("Font#12"), QString::fromLatin1(color))));
        }
    };
    const auto panel = [&](const QString& style) { UIUtil::instance().setBackground(bgView, style); };
    if (newStatus) {
        // Icon names are iconString plus a suffix: the default "Login" loads "LoginSelected" when
        // chosen and "LoginDark" in the normal dark look.
        if (iconView) iconView->setImage(kit::Image::named(iconString + QStringLiteral("Selected")));
        panel(QStringLiteral("CategoryRowSelectedBackgroundColor"));
        // The dark look keeps the title's last styling.
        if (light) styleTitle("WhiteColor");
        return;
    }
    if (iconView) iconView->setImage(kit::Image::named(light ? iconString : iconString + QStringLiteral("Dark")));
    styleTitle("MainTextColor");
    panel(normalBackgroundColor);
}

QWidget* ExtensionCategoryCellView::makeLayout() {
    auto* cell = new ExtensionCategoryCellView();
    const auto parts = extensionrows::make(cell, identifier, 220, 160, kit::LineBreakMode::TruncatingTail);
    cell->bgView = parts.panel;
    cell->iconView = parts.icon;
    cell->titleLabel = parts.title;
    return cell;
}
