/*
 * Shows the duplicate finder's categories on top of CategoryInfoDD. reloadData swaps in a
 * non-empty list and moves the categories with a size ahead of the empty ones without sorting.
 * sort orders the rows only when it is called, and it remembers its key and direction. setCellView
 * styles one reused cell from the category record, unticks empty categories and files the cell
 * under the record's finderID in rowCellReflect.
 */
#include "Data&DD/DuplicateCategoryInfoDD.h"

#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "View/CheckButton.h"
#include "kit/Backgrounds.h"
#include "kit/Image.h"
#include "kit/Spinner.h"

#include <algorithm>
#include <tuple>

DuplicateCategoryInfoDD::DuplicateCategoryInfoDD(std::vector<QVCategoryModelPtr> data, int rowHeight,
                                                 std::function<void(int)> selectRowAction)
    : CategoryInfoDD(std::move(data), rowHeight, std::move(selectRowAction)) {}

// The key is matched in any case. Any key other than "name" or "size" stores the settings and
// leaves the order as it is. The order is ascending only for exactly "Ascending".
void DuplicateCategoryInfoDD::sort(const QString& by, const QString& with) {
    sortDirection = with;
    sortBy = by;
    const bool ascending = with == QLatin1String("Ascending");
    const QString key = by.toLower();
    const auto order = [ascending](const auto& a, const auto& b) { return ascending ? a < b : b < a; };
    if (key == QLatin1String("name")) {
        std::stable_sort(data.begin(), data.end(), [&](const QVCategoryModelPtr& a, const QVCategoryModelPtr& b) {
            const auto& x = *a->categoryInformation;
            const auto& y = *b->categoryInformation;
            // Titles compare as raw std::string bytes, and sizes break ties.
            return order(std::tie(x.title, x.size), std::tie(y.title, y.size));
        });
    } else if (key == QLatin1String("size")) {
        std::stable_sort(data.begin(), data.end(), [&](const QVCategoryModelPtr& a, const QVCategoryModelPtr& b) {
            const auto& x = *a->categoryInformation;
            const auto& y = *b->categoryInformation;
            // Negating the number flips the tiebreak: for two sizes of 10 with numbers 3 and 5,
            // ascending compares (10,-5) < (10,-3), so 5 comes first; descending reverses both
            // keys.
            return order(std::make_pair(x.size, -x.finderID()), std::make_pair(y.size, -y.finderID()));
        });
    }
}

void DuplicateCategoryInfoDD::reloadData(std::vector<QVCategoryModelPtr> newData, bool isErase) {
    // An empty list keeps the current rows and cells and only regroups them.
    if (!newData.empty()) {
        if (isErase) rowCell.clear();
        data = std::move(newData);
    }
    std::stable_partition(data.begin(), data.end(),
                          [](const QVCategoryModelPtr& row) { return row->categoryInformation->size > 0; });
}

void DuplicateCategoryInfoDD::setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) {
    const auto& category = info->categoryInformation;
    const bool selected = row == currentIndex;
    kit::ensureLayer(cell->backgroundView);
    cell->isNoImage = false;
    showLoaded(cell);
    // Cells are reused for other rows: a row with a size undoes an earlier empty row's look.
    const bool empty = category->size == 0;
    // The state is reset before the check box reads it below, so an empty category is never drawn
    // ticked.
    if (empty) category->state = 0;
    cell->setAlphaValue(empty ? 0.4 : 1.0);
    cell->isEnabled = !empty;
    if (cell->checkButton) cell->checkButton->changeImage(selected, int(category->state.load()));
    cell->setSize(byteCount(category->size));
    cell->iconString = QString::fromStdString(category->title).toLower();
    // The cell leaves its icon alone (isNoImage false): the look is chosen here.
    const bool dark = UIInfo::defaults().mode() != QLatin1String("Light");
    const QString variant = selected ? QStringLiteral("Selected") : dark ? QStringLiteral("Dark") : QString();
    if (cell->categoryIcon) cell->categoryIcon->setImage(kit::Image::named(cell->iconString + variant));
    cell->setTitle(LocalizationInfo::valueOf(QString::fromStdString(category->title).replace(
        QStringLiteral("Medias"), QStringLiteral("Media"))));
    cell->changeStatus(selected);
    rowCellReflect[category->finderID()] = cell;
}
