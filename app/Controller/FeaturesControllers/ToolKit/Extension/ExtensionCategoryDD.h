#pragma once

#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionCategoryCellView.h"
#include "Model/QVCategoryModel.h"
#include "kit/TableView.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

// The extensions tool's category list: one row per category of the scan, sorted by engine title or
// by number of items, categories without items last and not choosable. A click on an enabled row goes
// to `selectRowAction` before the table selects; the review screen marks the chosen row itself.
// Main thread only.
class ExtensionCategoryDD : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    ExtensionCategoryDD(std::vector<QVCategoryModelPtr> data, int rowHeight, std::function<void(int)> selectRowAction);

    std::vector<QVCategoryModelPtr> data;
    QString cellName = QString::fromLatin1(ExtensionCategoryCellView::identifier);
    int rowHeight;
    std::function<void(int)> selectRowAction;
    QString sortDirection = QStringLiteral("Ascending");
    QString sortBy = QStringLiteral("Name");
    int currentIndex = -1;
    // The table owns its cells; these point at the last one configured for each row.
    std::map<int, QPointer<ExtensionCategoryCellView>> rowCell;

    virtual void sort(const QString& by, const QString& with);
    // Replaces the rows (an empty list too) and sorts them; the caller reloads the table.
    virtual void reloadData(std::vector<QVCategoryModelPtr> newData);
    virtual void eraseData();
    virtual void setCellView(ExtensionCategoryCellView* cell, const QVCategoryModelPtr& info);

    // Makes the table build this list's cells under `cellName`.
    void attach(kit::TableView& tableView);

    int numberOfRows(kit::TableView& tableView) override;
    int heightOfRow(kit::TableView& tableView, int row) override;
    QWidget* viewFor(kit::TableView& tableView, const kit::TableColumn* column, int row) override;
    bool shouldSelectRow(kit::TableView& tableView, int row) override;
    kit::TableRowView* rowViewForRow(kit::TableView& tableView, int row) override;
};
