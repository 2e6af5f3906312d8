/*
 * Adjusts the cells DetailInfoDD builds for the duplicate outline: it hides the reveal button on
 * top-level rows and names each check box after the row's record title.
 */
#include "Data&DD/DuplicateDetailInfoDD.h"

#include "View/CheckButton.h"
#include "kit/Button.h"

DuplicateDetailInfoDD::DuplicateDetailInfoDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight,
                                             FilterDataDelegate* delegate, DetailCheckDelegate* detailCheckDelegate)
    : DetailInfoDD(std::move(data), rowHeight, delegate, detailCheckDelegate) {}

QWidget* DuplicateDetailInfoDD::viewFor(kit::OutlineView& outlineView, const kit::TableColumn* column,
                                        const kit::OutlineItem& item) {
    auto* cell = qobject_cast<DetailInfoCellView*>(DetailInfoDD::viewFor(outlineView, column, item));
    // When the base view is not a DetailInfoCellView, nothing is shown for the item.
    if (!cell) return nullptr;
    if (cell->openBtn) cell->openBtn->setVisible(outlineView.levelForItem(item) > 0);
    if (cell->checkBtn) cell->checkBtn->setAccessibleName(QString::fromStdString(recordOf(item)->title));
    return cell;
}
