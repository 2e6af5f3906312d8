/*
 * Fills a toolkit panel's category cell. The cell is always shown as loaded, on the panel
 * background, with the category's size and title and the first child's picture as its icon. Its
 * check box reflects both the row's selection and the category's state.
 */
#include "Data&DD/ToolkitCategoryInfoDD.h"

#include "Util/ThumbnailLoader.h"
#include "kit/Backgrounds.h"

void ToolkitCategoryInfoDD::setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) {
    const auto& category = info->categoryInformation;
    kit::ensureLayer(cell->backgroundView);
    cell->isNoImage = false;
    showLoaded(cell);
    cell->normalBackGroundColor = QStringLiteral("ToolKitPanelBackgroundColor");
    cell->setSize(byteCount(category->size));
    if (!category->childrens.empty() && category->childrens.front() && cell->categoryIcon) {
        // Decoded off the GUI thread; the placeholder shows until then.
        ThumbnailLoader::showIn(cell->categoryIcon, QString::fromStdString(category->childrens.front()->url.path()));
    }
    if (cell->categoryTitle) {
        cell->categoryTitle->setUsesSingleLineMode(true);
        // The head is cut, so a long title keeps its end.
        cell->categoryTitle->setLineBreakMode(kit::LineBreakMode::TruncatingHead);
        cell->categoryTitle->setStringValue(QString::fromStdString(category->title));
    }
    // Selection comes only from the screen's currentIndex, so the highlight and box follow it only
    // when a cell is filled again.
    const bool selected = row == currentIndex;
    cell->changeStatus(selected);
    if (cell->checkButton) cell->checkButton->changeImage(selected, int(category->state.load()));
}
