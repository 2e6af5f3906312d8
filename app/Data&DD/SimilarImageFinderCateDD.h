#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "View/CategoryInfoCellView.h"
#include "engine/core/FileInformation.h"
#include "kit/TableView.h"

// Data source and delegate of the similar-image review screen's group list: one row per group of
// similar pictures, sorted by name or size, groups without size last in every order; equal keys keep
// their order. A row shows the group's first picture, its title (the end kept when cut), its size and
// the group's tri-state box. The table never selects a row: a click goes to `selectRowAction`, and
// the screen keeps the chosen group in `currentIndex`. Never changes a record. Main thread only.
class SimilarImageFinderCateDD : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr const char* cellName = "CategoryInfoCell";

    SimilarImageFinderCateDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight,
                             std::function<void(int)> selectRowAction);

    std::vector<kelvra::FileInformationPtr> data;
    int rowHeight;
    std::function<void(int)> selectRowAction;
    // A click on a row's check box, with the box.
    std::function<void(CheckButton*)> checkAction;
    QString sortDirection = QStringLiteral("Descending");
    QString sortBy = QStringLiteral("Size");
    int currentIndex = 0;
    // The table owns its cells; these point at the last one handed out for each row.
    std::map<int, QPointer<CategoryInfoCellView>> rowCell;

    // Replaces the rows (also with an empty list) and sorts them with the remembered words; with
    // `isErase` and a non-empty list the cell map is emptied first.
    void reloadData(std::vector<kelvra::FileInformationPtr> newData, bool isErase = true);
    // Sorts by "name" or "size" (any case); ascending only for exactly "Ascending". Remembers both.
    void sort(const QString& by, const QString& with);
    void eraseData();
    void setCellView(CategoryInfoCellView* cell, const kelvra::FileInformationPtr& info, int row);

    int numberOfRows(kit::TableView& tableView) override;
    int heightOfRow(kit::TableView& tableView, int row) override;
    QWidget* viewFor(kit::TableView& tableView, const kit::TableColumn* column, int row) override;
    bool shouldSelectRow(kit::TableView& tableView, int row) override;
    kit::TableRowView* rowViewForRow(kit::TableView& tableView, int row) override;
};
