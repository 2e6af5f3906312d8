/*
 * Fills an uninstaller row: always its title and icon. When the row is not loading, it also shows
 * the size, the selection and the check box. An application of size 0 is dimmed, disabled and
 * unticked.
 */
#include "Data&DD/UninstallerInfoDD.h"

#include "Util/FileIcon.h"
#include "kit/Backgrounds.h"

void UninstallerInfoDD::setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) {
    const auto& category = info->categoryInformation;
    kit::ensureLayer(cell->backgroundView);
    cell->isNoImage = false;
    if (cell->categoryTitle) cell->categoryTitle->setStringValue(QString::fromStdString(category->title));
    if (!info->isLoading) {
        showLoaded(cell);
        const bool selected = row == currentIndex;
        // Writes 0 into the record itself before the box reads it, so an empty application never
        // shows as ticked.
        if (category->size == 0) {
            cell->setAlphaValue(0.4);
            cell->isEnabled = false;
            category->state = 0;
        } else {
            // A recycled cell dimmed for an empty application or a loading row must not stay dimmed.
            cell->setAlphaValue(1.0);
        }
        if (cell->checkButton) cell->checkButton->setState(int(category->state.load()), selected);
        cell->setSize(byteCount(category->size));
        cell->changeStatus(selected);
    } else {
        showLoading(cell);
    }
    if (cell->categoryIcon) cell->categoryIcon->setImage(FileIcon::resolve(category->icon, {}));
}
