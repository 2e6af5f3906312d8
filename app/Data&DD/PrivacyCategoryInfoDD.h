#pragma once

#include "Data&DD/CategoryInfoDD.h"

#include <QStringList>

class CheckButton;

// The browser list of the privacy results: a row's size is its number of records ("<n> Items"), a
// row of none is dimmed, inert and unticked, and the icon is the browser's own or "browser".
class PrivacyCategoryInfoDD : public CategoryInfoDD {
public:
    PrivacyCategoryInfoDD(std::vector<QVCategoryModelPtr> data, int rowHeight, std::function<void(int)> selectRowAction);

    const QStringList browerList{QStringLiteral("safari"), QStringLiteral("chrome"), QStringLiteral("firefox")};

    // A row's check box reports its clicks here.
    std::function<void(CheckButton*)> checkAction;

    void setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) override;

    // "<n> Items": plain decimal, the same word for any number.
    static QString itemsText(std::int64_t count);
};
