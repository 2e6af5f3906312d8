/*
 * A 240×46 table row with a check button, a category icon, a title, a size text and a spinner,
 * built in code and registered with the builder as "CategoryInfoCell". makeLayout creates the
 * children and stores them in the cell's pointers. awakeFromNib starts the spinner and hides the
 * size text. changeStatus and changeViewStatus switch between the selected and normal looks by
 * changing the icon name, text colours and background style. Each of these steps checks its child
 * pointer first, so a missing child only skips that step.
 */
#include "View/CategoryInfoCellView.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/ViewAlpha.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"

namespace {

// Applies Font#12 in the given colour key; a null field does nothing.
void styleField(kit::TextField* field, const QString& color) {
    if (!field) return;
    UIUtil::instance().setTextAttribute(field, UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), color));
}

}  // namespace

CategoryInfoCellView::CategoryInfoCellView(QWidget* parent) : kit::TableCellView(parent) {}

void CategoryInfoCellView::awakeFromNib() {
    // The spinner starts visible and running while the size text stays hidden.
    if (spinningIcon) {
        spinningIcon->setTintColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor")));
        spinningIcon->show();
        spinningIcon->startAnimation();
    }
    if (categorySize) categorySize->hide();
    isEnabled = true;
    if (categoryTitle) {
        categoryTitle->setUsesSingleLineMode(true);
        categoryTitle->setLineBreakMode(kit::LineBreakMode::TruncatingTail);
    }
    if (categoryIcon) categoryIcon->setImageScaling(kit::ImageScaling::ProportionallyDown);
    if (checkButton) checkButton->setImageScaling(kit::ImageScaling::ProportionallyUpOrDown);
}

void CategoryInfoCellView::setTitle(const QString& string) {
    if (!categoryTitle) return;
    categoryTitle->setStringValue(string);
    // The colour is always reset to MainTextColor, so setting a new title while the row is
    // selected drops the white selected colour.
    styleField(categoryTitle, QStringLiteral("MainTextColor"));
}

void CategoryInfoCellView::setSize(const QString& string) {
    if (!categorySize) return;
    categorySize->setStringValue(string);
    styleField(categorySize, QStringLiteral("MainTextColor"));
}

void CategoryInfoCellView::setBackground(const QString& style) {
    // Nothing happens when layerOf returns no layer for the background view.
    if (auto layer = kit::layerOf(backgroundView)) layer->setBackgroundColor(UIInfo::defaults().nsColor(style));
}

void CategoryInfoCellView::changeStatus(bool newStatus) {
    if (newStatus) {
        // Icons change only when isNoImage is set, and their names are built by suffix: iconString
        // "Apps" becomes "AppsSelected", and "AppsDark" in dark mode.
        if (isNoImage && categoryIcon) categoryIcon->setImage(kit::Image::named(iconString + QStringLiteral("Selected")));
        setBackground(QStringLiteral("CategoryRowSelectedBackgroundColor"));
        styleField(categoryTitle, QStringLiteral("WhiteColor"));
        styleField(categorySize, QStringLiteral("WhiteColor"));
        return;
    }
    if (isNoImage && categoryIcon) {
        const bool dark = UIInfo::defaults().mode() == QLatin1String("Dark");
        categoryIcon->setImage(kit::Image::named(dark ? iconString + QStringLiteral("Dark") : iconString));
    }
    styleField(categoryTitle, QStringLiteral("MainTextColor"));
    styleField(categorySize, QStringLiteral("MainTextColor"));
    // The normal background comes from the style key in normalBackGroundColor, which the owner
    // provides.
    setBackground(normalBackGroundColor);
}

void CategoryInfoCellView::changeViewStatus(bool newStatus) {
    changeStatus(newStatus);
    // The check button gets the same selection flag together with its current check state.
    if (checkButton) checkButton->changeImage(newStatus, checkButton->state());
}

void CategoryInfoCellView::setAlphaValue(qreal alpha) {
    // Alpha is handled by the ViewAlpha helpers rather than stored in the cell.
    setViewAlpha(this, alpha);
}

qreal CategoryInfoCellView::alphaValue() const {
    return viewAlpha(this);
}

QWidget* CategoryInfoCellView::makeLayout() {
    auto* cell = new CategoryInfoCellView();
    cell->setIdentifier(QStringLiteral("CategoryInfoCell"));
    cell->resize(240, 46);
    auto* background = new QWidget(cell);
    background->setObjectName(QStringLiteral("backgroundView"));
    background->setGeometry(0, 0, 240, 46);
    // The background passes mouse events through to the controls above it, and ensureLayer gives
    // it the layer that setBackground paints.
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::ensureLayer(background);
    auto* check = new CheckButton(cell);
    check->setObjectName(QStringLiteral("checkButton"));
    // Left to right: check at x 12, icon at 36, title at 72 (90 wide) and size at 164 (66 wide,
    // right-aligned); the spinner at x 206 sits inside the size field's area.
    check->setGeometry(12, 15, 16, 16);
    check->setImagePosition(kit::ImagePosition::ImageOnly);
    auto* icon = new kit::ImageView(cell);
    icon->setObjectName(QStringLiteral("categoryIcon"));
    icon->setGeometry(36, 9, 28, 28);
    auto* title = new kit::TextField(cell);
    title->setObjectName(QStringLiteral("categoryTitle"));
    title->setGeometry(72, 13, 90, 20);
    auto* size = new kit::TextField(cell);
    size->setObjectName(QStringLiteral("categorySize"));
    size->setAlignment(kit::TextAlignment::Right);
    size->setGeometry(164, 13, 66, 20);
    auto* spinner = new kit::Spinner(cell);
    spinner->setObjectName(QStringLiteral("spinningIcon"));
    spinner->setGeometry(206, 15, 16, 16);
    cell->backgroundView = background;
    cell->checkButton = check;
    cell->categoryIcon = icon;
    cell->categoryTitle = title;
    cell->categorySize = size;
    cell->spinningIcon = spinner;
    return cell;
}

void CategoryInfoCellView::registerLayout() {
    auto& builder = kit::Builder::shared();
    // Registering only when the name is not yet known lets registerLayout be called more than
    // once.
    if (!builder.hasView(QStringLiteral("CategoryInfoCell"))) {
        builder.registerView(QStringLiteral("CategoryInfoCell"), &CategoryInfoCellView::makeLayout);
    }
}
