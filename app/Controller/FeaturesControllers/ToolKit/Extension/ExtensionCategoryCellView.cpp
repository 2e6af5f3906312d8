#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionCategoryCellView.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Backgrounds.h"
#include "kit/Image.h"

ExtensionCategoryCellView::ExtensionCategoryCellView(QWidget* parent) : kit::TableCellView(parent) {}

void ExtensionCategoryCellView::awakeFromNib() {
    kit::ensureLayer(bgView);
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
    cell->setIdentifier(QString::fromLatin1(identifier));
    cell->resize(220, 46);
    auto* panel = new QWidget(cell);
    panel->setObjectName(QStringLiteral("bgView"));
    panel->setGeometry(0, 0, 220, 46);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* icon = new kit::ImageView(cell);
    icon->setObjectName(QStringLiteral("iconView"));
    icon->setGeometry(14, 9, 28, 28);
    icon->setImageScaling(kit::ImageScaling::ProportionallyDown);
    auto* title = new kit::TextField(cell);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setGeometry(52, 13, 160, 20);
    title->setLineBreakMode(kit::LineBreakMode::TruncatingTail);
    cell->bgView = panel;
    cell->iconView = icon;
    cell->titleLabel = title;
    return cell;
}
