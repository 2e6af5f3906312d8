/*
 * Draws one extension row and reveals its file. makeLayout adds a reveal button and an on/off
 * switch to the shared row parts and wires the button to openAction. awakeFromNib hides that
 * button again on each configuration. changeStatus switches the panel and title colours without
 * touching the icon.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDetailCellView.h"

#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionRowParts.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/AlertPresenter.h"
#include "kit/Backgrounds.h"
#include "kit/Image.h"
#include "kit/Workspace.h"

#include <QFileInfo>

ExtensionDetailCellView::ExtensionDetailCellView(QWidget* parent) : kit::TableCellView(parent) {}

void ExtensionDetailCellView::awakeFromNib() {
    if (openBtn) openBtn->hide();
    kit::ensureLayer(bgView);
}

void ExtensionDetailCellView::changeStatus(bool newStatus) {
    UIInfo& styles = UIInfo::defaults();
    const auto styleTitle = [&](const char* color) {
        if (titleLabel) {
            UIUtil::instance().setTextAttribute(titleLabel,
                                                styles.nsMyUI(QStringLiteral("Font#12"), QString::fromLatin1(color)));
        }
    };
    const auto panel = [&](const QString& style) { UIUtil::instance().setBackground(bgView, style); };
    if (newStatus) {
        panel(QStringLiteral("DetailRowSelectedBackgroundColor"));
        // In the dark look, a chosen row keeps the title styling it already had.
        if (styles.mode() == QLatin1String("Light")) styleTitle("WhiteColor");
        return;
    }
    styleTitle("MainTextColor");
    panel(normalBackgroundColor);
}

void ExtensionDetailCellView::openAction() {
    // With no info the path is empty, so the alert below is shown.
    const QString path = info ? QString::fromStdString(info->url.path()) : QString();
    // The file manager answers later and cannot tell that a path is gone: that is checked here.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        // The file manager is asked to select the file in its folder rather than open it.
        kit::Workspace::shared().activateFileViewerSelecting({path});
        return;
    }
    // The same alert covers both a missing info and a file that no longer exists.
    kit::Alert alert;
    alert.messageText = QStringLiteral("Fail to open");
    alert.iconName = QStringLiteral("AppIcon");
    alert.buttons = {QStringLiteral("OK")};
    kit::AlertPresenter::shared().runModal(alert);
}

QWidget* ExtensionDetailCellView::makeLayout() {
    auto* cell = new ExtensionDetailCellView();
    const auto parts = extensionrows::make(cell, identifier, 440, 290, kit::LineBreakMode::TruncatingMiddle);
    auto* open = new kit::Button(cell);
    open->setObjectName(QStringLiteral("openBtn"));
    open->setGeometry(346, 15, 16, 16);
    open->setImage(kit::Image::named(QStringLiteral("openInFinder")));
    open->setImagePosition(kit::ImagePosition::ImageOnly);
    auto* slider = new SliderSwitch(cell);
    slider->setObjectName(QStringLiteral("switchView"));
    slider->setGeometry(380, 13, 40, 20);
    cell->bgView = parts.panel;
    cell->iconView = parts.icon;
    cell->titleLabel = parts.title;
    cell->switchView = slider;
    cell->openBtn = open;
    // The cell is the connection's context, so the click handler goes away with the cell.
    QObject::connect(open, &QAbstractButton::clicked, cell, [cell] { cell->openAction(); });
    return cell;
}
