/*
 * Feeds the category table. attach makes this object the table's data source and delegate. sort
 * and reloadData order the rows. viewFor builds each cell, records it in rowCell and styles it
 * through setCellView. shouldSelectRow refuses dimmed rows and reports enabled ones to
 * selectRowAction.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionCategoryDD.h"

#include "Data&DD/ListOrder.h"
#include "Util/LocalizationInfo.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"
#include "View/ViewAlpha.h"


ExtensionCategoryDD::ExtensionCategoryDD(std::vector<QVCategoryModelPtr> data, int rowHeight,
                                         std::function<void(int)> selectRowAction)
    : data(std::move(data)), rowHeight(rowHeight), selectRowAction(std::move(selectRowAction)) {}

void ExtensionCategoryDD::attach(kit::TableView& tableView) {
    tableView.registerCellFactory(cellName, &ExtensionCategoryCellView::makeLayout);
    tableView.setDataSource(this);
    tableView.setDelegate(this);
}

void ExtensionCategoryDD::sort(const QString& by, const QString& with) {
    // Kept so that reloadData can reapply the last order to new rows.
    sortBy = by;
    sortDirection = with;
    std::vector<QVCategoryModelPtr> filled;
    std::vector<QVCategoryModelPtr> empty;
    // Rows are split by whether the category has items, and each side keeps its current order.
    for (auto& row : data) (row->categoryInformation->childrens.empty() ? empty : filled).push_back(row);
    // Any direction other than "Ascending" sorts descending. The key is matched without case, and
    // an unknown key leaves the filled rows as they were.
    const bool ascending = with == QLatin1String("Ascending");
    const QString key = by.toLower();
    if (key == QLatin1String("name")) {
        listorder::sortByTitle(filled, ascending,
                               [](const QVCategoryModelPtr& row) -> const std::string& { return row->categoryInformation->title; });
    } else if (key == QLatin1String("size")) {
        // The number of extensions, not their bytes.
        listorder::sortBySize(filled, ascending, [](const QVCategoryModelPtr& row) {
            return static_cast<std::int64_t>(row->categoryInformation->childrens.size());
        });
    }
    // Empty categories go last whatever the order. With A holding 3 items, B none and C 5, a size
    // descending sort gives C, A, B.
    data = std::move(filled);
    data.insert(data.end(), empty.begin(), empty.end());
}

void ExtensionCategoryDD::reloadData(std::vector<QVCategoryModelPtr> newData) {
    data = std::move(newData);
    // Row numbers now name other categories, so the cached cells are dropped.
    rowCell.clear();
    sort(sortBy, sortDirection);
}

void ExtensionCategoryDD::eraseData() {
    data.clear();
    rowCell.clear();
}

void ExtensionCategoryDD::setCellView(ExtensionCategoryCellView* cell, const QVCategoryModelPtr& info) {
    const auto& category = info->categoryInformation;
    if (category->childrens.empty()) {
        // A dimmed row is also refused by shouldSelectRow through isEnabled. The enabled branch
        // relies on awakeFromNib having reset that flag.
        setViewAlpha(cell, 0.7);
        cell->isEnabled = false;
    } else {
        setViewAlpha(cell, 1.0);
    }
    // The engine title without its spaces names the icon, while the translated title is what is
    // shown.
    cell->iconString = QString::fromStdString(category->title).remove(QLatin1Char(' '));
    cell->titleString = LocalizationInfo::valueOf(QString::fromStdString(category->title));
    cell->changeStatus(false);
}

int ExtensionCategoryDD::numberOfRows(kit::TableView& /*tableView*/) {
    return static_cast<int>(data.size());
}

int ExtensionCategoryDD::heightOfRow(kit::TableView& /*tableView*/, int /*row*/) {
    return rowHeight;
}

QWidget* ExtensionCategoryDD::viewFor(kit::TableView& tableView, const kit::TableColumn* /*column*/, int row) {
    QWidget* made = tableView.makeView(cellName, this);
    auto* cell = qobject_cast<ExtensionCategoryCellView*>(made);
    const auto info = Util::getValue(data, row);
    // A view of another type, or a row with no data, yields no cell, and the made view is deleted.
    if (!cell || !info) {
        delete made;
        return nullptr;
    }
    rowCell[row] = cell;
    cell->awakeFromNib();
    setCellView(cell, *info);
    return cell;
}

bool ExtensionCategoryDD::shouldSelectRow(kit::TableView& tableView, int row) {
    // The row's view in column 0 decides: without one, or with a dimmed cell, selection is
    // refused.
    auto* cell = qobject_cast<ExtensionCategoryCellView*>(tableView.view(0, row, false));
    if (!cell || !cell->isEnabled) {
        return false;
    }
    if (selectRowAction) selectRowAction(row);
    return true;
}

kit::TableRowView* ExtensionCategoryDD::rowViewForRow(kit::TableView& /*tableView*/, int /*row*/) {
    auto* rowView = new CustomHighlineRowView();
    // The table's own highlight is made invisible, so the chosen look comes only from the cell's
    // changeStatus.
    rowView->setTableSelectColor(Qt::transparent);
    return rowView;
}
