#pragma once

#include "Data&DD/CategoryInfoDD.h"

// The uninstaller's application list: each row is an application shown with its own name (never
// translated) and the picture its record carries.
class UninstallerInfoDD : public CategoryInfoDD {
public:
    using CategoryInfoDD::CategoryInfoDD;
    void setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) override;
};
