/*
 * Builds in code, styles and registers the title-only cell of an outline group row.
 */
#include "View/TypeCellView.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Builder.h"

TypeCellView::TypeCellView(QWidget* parent) : kit::TableCellView(parent) {}

void TypeCellView::setTitleLabel(const QString& string) {
    if (!titleLabel) return;
    titleLabel->setStringValue(string);
    // The style is applied again after each new text, in 12-point main text colour.
    UIUtil::instance().setTextAttribute(
        titleLabel, UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")));
}

QWidget* TypeCellView::makeLayout() {
    auto* cell = new TypeCellView();
    cell->setIdentifier(QStringLiteral("TypeCell"));
    cell->resize(220, 30);
    auto* title = new kit::TextField(cell);
    title->setObjectName(QStringLiteral("titleLabel"));
    // Fixed geometry: nothing here resizes the title when the cell size changes.
    title->setGeometry(4, 6, 200, 18);
    cell->titleLabel = title;
    return cell;
}

void TypeCellView::registerLayout() {
    auto& builder = kit::Builder::shared();
    // Registers only once; later calls change nothing.
    if (!builder.hasView(QStringLiteral("TypeCell"))) {
        builder.registerView(QStringLiteral("TypeCell"), &TypeCellView::makeLayout);
    }
}
