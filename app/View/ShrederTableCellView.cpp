/*
 * Builds and styles one shredder list row in code. makeLayout creates the parts under their outlet
 * names, wires both button clicks to the row's handlers and lays the parts out; registerLayout
 * hands makeLayout to the shared builder under the row's identifier. awakeFromNib puts the row in
 * its unselected look, setStatus switches background and label colours between the two looks, and
 * resizeEvent re-runs the layout at every size change.
 */
#include "View/ShrederTableCellView.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/ViewAlpha.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"
#include "kit/Image.h"

#include <algorithm>

namespace {

// Applies the 12-point style in the named colour with the given alignment; a missing label is
// skipped, so the other label is still styled.
void styleLabel(kit::TextField* label, const QString& color, kit::TextAlignment alignment) {
    if (!label) return;
    UIUtil::instance().setTextAttribute(label, UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), color), alignment);
}

}  // namespace

ShrederTableCellView::ShrederTableCellView(QWidget* parent) : kit::TableCellView(parent) {}

void ShrederTableCellView::awakeFromNib() {
    // Restyles the labels for the unselected look before the background layer is ensured and
    // coloured below.
    setStatus(false);
    if (auto layer = kit::ensureLayer(bgView)) {
        layer->setBackgroundColor(UIInfo::defaults().nsColor(QStringLiteral("ToolKitPanelBackgroundColor")));
    }
    if (checkButton) checkButton->changeImage(false, false);
    setAlphaValue(1.0);
}

void ShrederTableCellView::setStatus(bool newStatus) {
    const QString background =
        newStatus ? QStringLiteral("DetailRowSelectedBackgroundColor") : QStringLiteral("ToolKitPanelBackgroundColor");
    if (auto layer = kit::layerOf(bgView)) layer->setBackgroundColor(UIInfo::defaults().nsColor(background));
    if (bgView) bgView->update();
    // The unselected label colours apply in every mode, the selected ones only in the "Light"
    // mode, so elsewhere a selected row keeps whatever label style it had.
    if (!newStatus) {
        styleLabel(sizeLabel, QStringLiteral("MainTextColor"), kit::TextAlignment::Right);
        styleLabel(pathLabel, QStringLiteral("MainTextColor"), kit::TextAlignment::Left);
    } else if (UIInfo::defaults().mode() == QLatin1String("Light")) {
        styleLabel(sizeLabel, QStringLiteral("MainTextHoverColor"), kit::TextAlignment::Right);
        styleLabel(pathLabel, QStringLiteral("MainTextHoverColor"), kit::TextAlignment::Left);
    }
    status_ = newStatus;
}

void ShrederTableCellView::checkButtonClicked() {
    // Sends the check button itself; once that button is deleted the QPointer yields null.
    if (checkAction) checkAction(checkButton.data());
}

void ShrederTableCellView::openButtonClicked() {
    if (openAction) openAction(openButton.data());
}

void ShrederTableCellView::setAlphaValue(qreal alpha) {
    setViewAlpha(this, alpha);
}

qreal ShrederTableCellView::alphaValue() const {
    return viewAlpha(this);
}

QWidget* ShrederTableCellView::makeLayout() {
    auto* cell = new ShrederTableCellView();
    cell->setIdentifier(QString::fromLatin1(identifier));
    cell->resize(700, 36);
    auto* background = new QWidget(cell);
    background->setObjectName(QStringLiteral("bgView"));
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::ensureLayer(background);
    auto* check = new CheckButton(cell);
    check->setObjectName(QStringLiteral("checkButton"));
    check->setImagePosition(kit::ImagePosition::ImageOnly);
    check->setImageScaling(kit::ImageScaling::ProportionallyUpOrDown);
    auto* image = new kit::ImageView(cell);
    image->setObjectName(QStringLiteral("icon"));
    image->setImageScaling(kit::ImageScaling::ProportionallyDown);
    auto* path = new kit::TextField(cell);
    path->setObjectName(QStringLiteral("pathLabel"));
    path->setUsesSingleLineMode(true);
    path->setLineBreakMode(kit::LineBreakMode::TruncatingMiddle);
    auto* size = new kit::TextField(cell);
    size->setObjectName(QStringLiteral("sizeLabel"));
    size->setAlignment(kit::TextAlignment::Right);
    auto* open = new kit::Button(cell);
    open->setObjectName(QStringLiteral("openButton"));
    open->setImage(kit::Image::named(QStringLiteral("openInFinder")));
    open->setImagePosition(kit::ImagePosition::ImageOnly);
    open->setImageScaling(kit::ImageScaling::ProportionallyDown);
    open->setCursor(Qt::PointingHandCursor);
    // Every later method reaches the parts only through these pointers.
    cell->bgView = background;
    cell->checkButton = check;
    cell->icon = image;
    cell->pathLabel = path;
    cell->sizeLabel = size;
    cell->openButton = open;
    QObject::connect(check, &QAbstractButton::clicked, cell, &ShrederTableCellView::checkButtonClicked);
    QObject::connect(open, &QAbstractButton::clicked, cell, &ShrederTableCellView::openButtonClicked);
    // Places the parts for the initial 700 by 36 size; later sizes arrive through resizeEvent.
    cell->layoutParts();
    return cell;
}

void ShrederTableCellView::resizeEvent(QResizeEvent* event) {
    kit::TableCellView::resizeEvent(event);
    layoutParts();
}

void ShrederTableCellView::layoutParts() {
    // The bottom 2 pixels stay uncovered and each part is centred in the height left. At 700 by 36
    // that height is 34: the check box sits at y 9, the icon at y 5, the path at x 70 with width
    // 700 - 210 = 490, the size field from x 564 to 660 and the open button at x 668, y 8.
    const int w = width();
    const int h = height();
    if (bgView) bgView->setGeometry(0, 0, w, h - 2);
    if (checkButton) checkButton->setGeometry(12, (h - 2 - 16) / 2, 16, 16);
    if (icon) icon->setGeometry(38, (h - 2 - 24) / 2, 24, 24);
    // The path takes the space between icon and size field, clamped to zero for rows 210 pixels
    // wide or less.
    if (pathLabel) pathLabel->setGeometry(70, (h - 2 - 20) / 2, std::max(0, w - 70 - 140), 20);
    if (sizeLabel) sizeLabel->setGeometry(w - 136, (h - 2 - 20) / 2, 96, 20);
    if (openButton) openButton->setGeometry(w - 32, (h - 2 - 18) / 2, 18, 18);
}

void ShrederTableCellView::registerLayout() {
    auto& builder = kit::Builder::shared();
    // Registers only once; later calls leave the first maker in place.
    if (!builder.hasView(QString::fromLatin1(identifier))) {
        builder.registerView(QString::fromLatin1(identifier), &ShrederTableCellView::makeLayout);
    }
}
