/*
 * Feeds a table one row per category record kept in `data`, with categories of size above zero
 * before the rest; reloadData also drops every record of size zero or less. viewFor asks the table
 * for a cell, and setCellView fills it from the record and its loading flag, recording the cell in
 * rowCell by row and in rowCellReflect by finder ID. shouldSelectRow passes clicks on but refuses
 * the selection itself.
 */
#include "Data&DD/CategoryInfoDD.h"

#include <QLocale>

#include "Data&DD/ListOrder.h"
#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"
#include "kit/Backgrounds.h"

CategoryInfoDD::CategoryInfoDD(std::vector<QVCategoryModelPtr> data, int rowHeight,
                               std::function<void(int)> selectRowAction)
    : data(std::move(data)), rowHeight(rowHeight), selectRowAction(std::move(selectRowAction)) {
    CategoryInfoCellView::registerLayout();
}

QString CategoryInfoDD::byteCount(std::int64_t size) {
    return QString::fromStdString(Util::convertToString(size));
}

// Rows of size zero or less go to `empty`, which a name sort orders too but a size sort leaves as
// they came; either way that group ends the list.
void CategoryInfoDD::sort(const QString& by, const QString& with) {
    std::vector<QVCategoryModelPtr> filled;
    std::vector<QVCategoryModelPtr> empty;
    for (auto& row : data) (row->categoryInformation->size > 0 ? filled : empty).push_back(row);
    // Stored before sorting so reloadData repeats this order. Only the exact text "Ascending" sets
    // the ascending flag, and the key ignores case, so "Size" and "size" match alike and any other
    // key keeps each group's incoming order.
    sortDirection = with;
    sortBy = by;
    const bool ascending = with == QLatin1String("Ascending");
    const QString key = by.toLower();
    const auto titleOf = [](const QVCategoryModelPtr& row) -> const std::string& { return row->categoryInformation->title; };
    if (key == QLatin1String("name")) {
        listorder::sortByTitle(filled, ascending, titleOf);
        listorder::sortByTitle(empty, ascending, titleOf);
    } else if (key == QLatin1String("size")) {
        listorder::sortBySize(filled, ascending, [](const QVCategoryModelPtr& row) { return row->categoryInformation->size; });
    }
    data = std::move(filled);
    data.insert(data.end(), empty.begin(), empty.end());
}

// Rows are replaced only when `newData` has some; with isErase false the old rowCell entries stay.
void CategoryInfoDD::reloadData(std::vector<QVCategoryModelPtr> newData, bool isErase) {
    if (!newData.empty()) {
        if (isErase) rowCell.clear();
        data = std::move(newData);
    }
    // After this no row has size zero or less, e.g. sizes 0, 5, 3 leave the rows of 5 and 3.
    std::erase_if(data, [](const QVCategoryModelPtr& row) { return row->categoryInformation->size <= 0; });
    sort(sortBy, sortDirection);
}

void CategoryInfoDD::eraseData() {
    data.clear();
    rowCell.clear();
}

int CategoryInfoDD::numberOfRows(kit::TableView& /*tableView*/) {
    return int(data.size());
}

int CategoryInfoDD::heightOfRow(kit::TableView& /*tableView*/, int /*row*/) {
    return rowHeight;
}

kit::TableRowView* CategoryInfoDD::rowViewForRow(kit::TableView& /*tableView*/, int /*row*/) {
    auto* rowView = new CustomHighlineRowView();
    rowView->setTableSelectColor(Qt::transparent);
    return rowView;
}

// When no record comes back for the row, no view is made; a made view of another class is deleted
// rather than shown.
QWidget* CategoryInfoDD::viewFor(kit::TableView& tableView, const kit::TableColumn* /*column*/, int row) {
    const auto info = Util::getValue(data, row);
    if (!info) return nullptr;
    QWidget* made = tableView.makeView(cellName, this);
    auto* cell = qobject_cast<CategoryInfoCellView*>(made);
    if (!cell) {
        delete made;
        return nullptr;
    }
    rowCell[row] = cell;
    cell->awakeFromNib();
    setCellView(cell, *info, row);
    return cell;
}

bool CategoryInfoDD::shouldSelectRow(kit::TableView& tableView, int row) {
    // Acts only when a cell of this class comes back for row 0's column and it is neither
    // processing nor disabled; returning false keeps the table from selecting.
    auto* cell = qobject_cast<CategoryInfoCellView*>(tableView.view(0, row, false));
    if (cell && !cell->isProcessing && cell->isEnabled && selectRowAction) selectRowAction(row);
    return false;
}

void CategoryInfoDD::showLoading(CategoryInfoCellView* cell) {
    cell->isProcessing = true;
    if (cell->spinningIcon) {
        cell->spinningIcon->show();
        cell->spinningIcon->startAnimation();
    }
    if (cell->categorySize) cell->categorySize->hide();
    cell->setAlphaValue(0.4);
    cell->isEnabled = false;
    cell->changeStatus(false);
}

void CategoryInfoDD::showLoaded(CategoryInfoCellView* cell) {
    cell->isProcessing = false;
    if (cell->spinningIcon) {
        cell->spinningIcon->stopAnimation();
        cell->spinningIcon->hide();
    }
    if (cell->categorySize) cell->categorySize->show();
}

void CategoryInfoDD::setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) {
    const auto& category = info->categoryInformation;
    kit::ensureLayer(cell->backgroundView);
    // Icon names are the raw title without spaces, e.g. "Large Files" becomes "LargeFiles" and, in
    // a non-light mode, "LargeFilesDark".
    cell->iconString = QString::fromStdString(category->title).remove(QLatin1Char(' '));
    cell->setTitle(LocalizationInfo::valueOf(QString::fromStdString(category->title)));
    if (!info->isLoading) {
        showLoaded(cell);
        const bool selected = row == currentIndex;
        // A category of size zero is shown dimmed with its state forced to 0, whatever it was.
        if (category->size == 0) {
            cell->setAlphaValue(0.4);
            category->state = 0;
            if (cell->checkButton) cell->checkButton->setState(0, selected);
        } else {
            cell->setAlphaValue(1.0);
            if (cell->checkButton) cell->checkButton->setState(int(category->state.load()), selected);
        }
        cell->setSize(byteCount(category->size));
        cell->changeStatus(selected);
        // The selected look's image stays; the theme image is for the rows at rest.
        if (selected) {
            rowCellReflect[category->finderID()] = cell;
            return;
        }
    } else {
        showLoading(cell);
    }
    // Any mode other than exactly "Light" picks the dark image.
    const bool light = UIInfo::defaults().mode() == QLatin1String("Light");
    if (cell->categoryIcon) {
        cell->categoryIcon->setImage(kit::Image::named(light ? cell->iconString : cell->iconString + QStringLiteral("Dark")));
    }
    rowCellReflect[category->finderID()] = cell;
}
