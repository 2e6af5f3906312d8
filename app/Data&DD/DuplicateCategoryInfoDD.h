#pragma once

#include "Data&DD/CategoryInfoDD.h"

// The duplicate finder's category list: the rows in the order the screen hands them over, with the
// empty categories kept but moved last, dimmed, unselectable and unticked. Never sorted on reload.
// Icons are the bundle images named by the lower-case title. Main thread only.
class DuplicateCategoryInfoDD : public CategoryInfoDD {
public:
    DuplicateCategoryInfoDD(std::vector<QVCategoryModelPtr> data, int rowHeight,
                            std::function<void(int)> selectRowAction);

    // By title then size, or by size then the higher number first; nothing calls it on a reload.
    void sort(const QString& by, const QString& with) override;
    // A non-empty list replaces the rows; then the categories with a size go first, each part in order.
    void reloadData(std::vector<QVCategoryModelPtr> newData, bool isErase = true) override;
    void setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) override;
};
