#pragma once

#include "Model/ShredModel.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "View/ShrederTableCellView.h"
#include "kit/TableView.h"

#include <QString>

#include <functional>
#include <vector>

// Data source and delegate of the shredder's list: one row per picked item, sorted by name (code points,
// case-sensitive) or by size; rows with equal keys keep their order. The table draws no selection of
// its own: selecting a row goes to `selectRowAction`, and the owner keeps the current row in
// `currentIndex`. After each reload `filterDataDelegate` hears whether the list has items. The items
// are shared with the shred list and never changed here. Main thread only.
class ShrederInfoDD : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    ShrederInfoDD(std::vector<ShredModelPtr> data, std::function<void(int)> selectRowAction,
                  FilterDataDelegate* filterDataDelegate);

    std::vector<ShredModelPtr> data;
    QString cellName = QString::fromLatin1(ShrederTableCellView::identifier);
    int rowHeight = 36;
    std::function<void(int)> selectRowAction;
    QString sortDirection = QStringLiteral("Ascending");
    QString sortBy = QStringLiteral("Name");
    FilterDataDelegate* filterDataDelegate;
    std::function<void(QObject*)> openAction;
    std::function<void(QObject*)> checkAction;
    int currentIndex = 0;

    // Takes the new list, sorts it by the stored key and direction and tells the delegate whether it has
    // items. The table is not redrawn.
    virtual void reloadData(std::vector<ShredModelPtr> newData = {});
    // Sorts by `key`, flipping the direction when `key` is the current key.
    virtual void sort(const QString& key);
    // Stores both and sorts: increasing only for exactly "Ascending"; keys "name" and "size" in any case,
    // any other key keeps the order.
    virtual void sort(const QString& key, const QString& direction);
    virtual void setCellView(ShrederTableCellView* cell, const ShredModelPtr& info);

    int numberOfRows(kit::TableView& tableView) override;
    int heightOfRow(kit::TableView& tableView, int row) override;
    QWidget* viewFor(kit::TableView& tableView, const kit::TableColumn* column, int row) override;
    bool shouldSelectRow(kit::TableView& tableView, int row) override;
    kit::TableRowView* rowViewForRow(kit::TableView& tableView, int row) override;
};
