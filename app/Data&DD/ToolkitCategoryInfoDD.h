#pragma once

#include "Data&DD/CategoryInfoDD.h"

// Rows of files shown as pictures on a toolkit panel: always loaded, the first file's picture as icon.
class ToolkitCategoryInfoDD : public CategoryInfoDD {
public:
    using CategoryInfoDD::CategoryInfoDD;
    void setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) override;
};
