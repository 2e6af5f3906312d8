/*
 * Builds in code and styles the outline's category row cell: a background panel, a title and a
 * right-aligned size. setTitle and setSizeLabel set text in the normal colour, changeStatus
 * recolours both labels and the panel for the selected or normal look, and registerLayout hands
 * makeLayout to the shared builder under "DetailCell".
 */
#include "View/TypeDetailCellView.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"

namespace {

// Applies the 12-point style in the named colour; a missing field is skipped.
void styleField(kit::TextField* field, const QString& color) {
    if (!field) return;
    UIUtil::instance().setTextAttribute(field, UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), color));
}

}  // namespace

TypeDetailCellView::TypeDetailCellView(QWidget* parent) : kit::TableCellView(parent) {}

void TypeDetailCellView::awakeFromNib() {
    // Gives the panel the layer whose background colour changeStatus sets.
    if (backgroundView) kit::ensureLayer(backgroundView);
}

void TypeDetailCellView::setTitle(const QString& string) {
    if (!titleLabel) return;
    titleLabel->setStringValue(string);
    // Always the normal text colour, whatever changeStatus last applied.
    styleField(titleLabel, QStringLiteral("MainTextColor"));
}

void TypeDetailCellView::setSizeLabel(const QString& string) {
    if (!sizeLabel) return;
    sizeLabel->setStringValue(string);
    styleField(sizeLabel, QStringLiteral("MainTextColor"));
}

void TypeDetailCellView::changeStatus(bool newStatus) {
    const QString text = newStatus ? QStringLiteral("WhiteColor") : QStringLiteral("MainTextColor");
    styleField(titleLabel, text);
    styleField(sizeLabel, text);
    if (auto layer = kit::layerOf(backgroundView)) {
        // The normal panel colour is looked up by the name held in normalBackGroundColor at each
        // call, so a change to that field shows on the next call.
        layer->setBackgroundColor(UIInfo::defaults().nsColor(
            newStatus ? QStringLiteral("CategoryRowSelectedBackgroundColor") : normalBackGroundColor));
    }
}

QWidget* TypeDetailCellView::makeLayout() {
    auto* cell = new TypeDetailCellView();
    cell->setIdentifier(QStringLiteral("DetailCell"));
    cell->resize(220, 30);
    auto* background = new QWidget(cell);
    background->setObjectName(QStringLiteral("backgroundView"));
    background->setGeometry(0, 0, 220, 30);
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* title = new kit::TextField(cell);
    title->setObjectName(QStringLiteral("titleLabel"));
    // Title from x 12 to 132 and size from 132 to 210 leave a 10-pixel right margin in the
    // 220-pixel cell.
    title->setGeometry(12, 6, 120, 18);
    title->setUsesSingleLineMode(true);
    title->setLineBreakMode(kit::LineBreakMode::TruncatingTail);
    auto* size = new kit::TextField(cell);
    size->setObjectName(QStringLiteral("sizeLabel"));
    size->setAlignment(kit::TextAlignment::Right);
    size->setGeometry(132, 6, 78, 18);
    cell->backgroundView = background;
    cell->titleLabel = title;
    cell->sizeLabel = size;
    return cell;
}

void TypeDetailCellView::registerLayout() {
    auto& builder = kit::Builder::shared();
    if (!builder.hasView(QStringLiteral("DetailCell"))) {
        builder.registerView(QStringLiteral("DetailCell"), &TypeDetailCellView::makeLayout);
    }
}
