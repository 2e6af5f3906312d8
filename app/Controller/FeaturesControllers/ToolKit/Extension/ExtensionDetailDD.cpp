/*
 * Feeds the right-hand table of the extensions review. It keeps every item in `data` and a
 * keyword-filtered, name-sorted copy in `filteredData`, which the table's rows index, plus a map
 * from each row to the cell built for it. reloadData rebuilds in a fixed order: drop the cell map,
 * filter, then sort, because filterData recopies `data` unsorted. Each cell gets its switch
 * handler from `sliderAction`, and every filter reports to `delegate` whether any row is left.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDetailDD.h"

#include "Data&DD/ListOrder.h"
#include "Util/FileIcon.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"

#include <QLocale>

ExtensionDetailDD::ExtensionDetailDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight,
                                     FilterDataDelegate* delegate, std::function<void(int)> selectRowAction)
    : data(std::move(data)), rowHeight(rowHeight), delegate(delegate), selectRowAction(std::move(selectRowAction)) {}

void ExtensionDetailDD::attach(kit::TableView& tableView) {
    tableView.registerCellFactory(cellName, &ExtensionDetailCellView::makeLayout);
    tableView.setDataSource(this);
    tableView.setDelegate(this);
}

void ExtensionDetailDD::reloadData(std::vector<kelvra::FileInformationPtr> newData) {
    // An empty list keeps the held items, so callers can re-filter and re-sort without passing the
    // items again.
    if (!newData.empty()) {
        data = std::move(newData);
    }
    // Rows are rebuilt after a reload, so the old row-to-cell entries would point at cells for
    // other items.
    rowCell.clear();
    filterData(keyword);
    sort(sortBy, sortDirection);
}

void ExtensionDetailDD::filterData(const QString& word) {
    keyword = word;
    filteredData = data;
    // An empty keyword keeps every item. Otherwise matching is a locale-aware, case-insensitive
    // substring test on the title: keyword "Ad" becomes "ad", keeps "AdBlock" (lowercased
    // "adblock") and drops "Flash".
    if (!keyword.isEmpty()) {
        const QLocale locale;
        const QString needle = locale.toLower(keyword);
        std::erase_if(filteredData, [&](const kelvra::FileInformationPtr& item) {
            return !locale.toLower(QString::fromStdString(item->title)).contains(needle);
        });
    }
    // Reported after every filter, an empty result included, so the delegate can hide its controls
    // when nothing is listed.
    if (delegate) delegate->filterDataHandler(!filteredData.empty());
}

void ExtensionDetailDD::sort(const QString& by, const QString& with) {
    sortBy = by;
    sortDirection = with;
    // Only a "name" key, in any case, reorders the list; any other key keeps the filtered order.
    // Only the exact text "Ascending" passes true for the direction, and anything else passes
    // false.
    if (by.toLower() == QLatin1String("name")) {
        listorder::sortByTitle(filteredData, with == QLatin1String("Ascending"),
                               [](const kelvra::FileInformationPtr& item) -> const std::string& { return item->title; });
    }
}

void ExtensionDetailDD::eraseData() {
    data.clear();
    filteredData.clear();
    rowCell.clear();
}

bool ExtensionDetailDD::isSwitchedOff(const kelvra::FileInformationPtr& info) {
    // The test is on the parent folder's name: an item under a folder named "Extensions Disabled"
    // reads as off, and one under "Extensions" reads as on.
    return info->url.deletingLastPathComponent().lastPathComponent().find(" Disabled") != std::string::npos;
}

void ExtensionDetailDD::setCellView(ExtensionDetailCellView* cell, const kelvra::FileInformationPtr& info) {
    if (cell->titleLabel) cell->titleLabel->setStringValue(QString::fromStdString(info->title));
    if (cell->iconView) cell->iconView->setImage(FileIcon::resolve(info->icon, info->url.path()));
    if (cell->switchView) cell->switchView->setStatus(!isSwitchedOff(info));
    // A filled cell always starts unhighlighted; detailSelectAction sets the highlight afterwards.
    cell->changeStatus(false);
}

int ExtensionDetailDD::numberOfRows(kit::TableView& /*tableView*/) {
    return static_cast<int>(filteredData.size());
}

int ExtensionDetailDD::heightOfRow(kit::TableView& /*tableView*/, int /*row*/) {
    return rowHeight;
}

QWidget* ExtensionDetailDD::viewFor(kit::TableView& tableView, const kit::TableColumn* /*column*/, int row) {
    QWidget* made = tableView.makeView(cellName, this);
    auto* cell = qobject_cast<ExtensionDetailCellView*>(made);
    const auto info = Util::getValue(filteredData, row);
    // A view of another type, or a row past the filtered list, is deleted here and the table gets
    // no cell.
    if (!cell || !info) {
        delete made;
        return nullptr;
    }
    // Recorded so detailSelectAction can highlight the chosen row's cell; the QPointer reads null
    // once the cell is destroyed.
    rowCell[row] = cell;
    cell->awakeFromNib();
    if (cell->switchView) cell->switchView->clickAction = sliderAction;
    setCellView(cell, *info);
    return cell;
}

bool ExtensionDetailDD::shouldSelectRow(kit::TableView& /*tableView*/, int row) {
    // Selection is never refused; the row is only forwarded so the owner can move the highlight.
    if (selectRowAction) selectRowAction(row);
    return true;
}

kit::TableRowView* ExtensionDetailDD::rowViewForRow(kit::TableView& /*tableView*/, int /*row*/) {
    auto* rowView = new CustomHighlineRowView();
    // A transparent selection color hides the table's own highlight, so only the cells'
    // changeStatus shows the chosen row.
    rowView->setTableSelectColor(Qt::transparent);
    return rowView;
}
