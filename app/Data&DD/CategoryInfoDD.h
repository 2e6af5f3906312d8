#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "Model/QVCategoryModel.h"
#include "View/CategoryInfoCellView.h"
#include "kit/TableView.h"

// Data source and delegate of a results screen's category list: one row per category of non-zero size,
// sorted by name or size with empty categories last. The table never selects a row: a click on a
// loaded, enabled row goes to `selectRowAction`, and the screen keeps the current row in `currentIndex`.
// Subclasses replace the cell filling (and may replace the sort or reload); the table calls every
// operation through its virtual slot. Main thread only.
class CategoryInfoDD : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    CategoryInfoDD(std::vector<QVCategoryModelPtr> data, int rowHeight, std::function<void(int)> selectRowAction);
    ~CategoryInfoDD() override = default;

    std::vector<QVCategoryModelPtr> data;
    QString cellName = QStringLiteral("CategoryInfoCell");
    int rowHeight;
    std::function<void(int)> selectRowAction;
    QString sortDirection = QStringLiteral("Descending");
    QString sortBy = QStringLiteral("Size");
    int currentIndex = 0;
    // The table owns its cells; these only point at the last ones made and drawn.
    std::map<int, QPointer<CategoryInfoCellView>> rowCell;
    std::map<std::int64_t, QPointer<CategoryInfoCellView>> rowCellReflect;

    virtual void sort(const QString& by, const QString& with);
    // An empty list keeps the current rows (filtered and sorted again); only eraseData() empties them.
    virtual void reloadData(std::vector<QVCategoryModelPtr> newData, bool isErase = true);
    virtual void eraseData();
    virtual void setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row);

    int numberOfRows(kit::TableView& tableView) override;
    int heightOfRow(kit::TableView& tableView, int row) override;
    QWidget* viewFor(kit::TableView& tableView, const kit::TableColumn* column, int row) override;
    bool shouldSelectRow(kit::TableView& tableView, int row) override;
    kit::TableRowView* rowViewForRow(kit::TableView& tableView, int row) override;

    // The spinner, hidden size, dimmed and disabled cell of a category still loading.
    static void showLoading(CategoryInfoCellView* cell);
    // The spinner stopped and the size shown (also for lists of other sources that reuse the cell).
    static void showLoaded(CategoryInfoCellView* cell);

protected:
    static QString byteCount(std::int64_t size);
};
