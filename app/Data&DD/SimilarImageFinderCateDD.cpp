/*
 * Lists the similar-image groups in a table built from CategoryInfoCellView cells. reloadData
 * always replaces the groups and re-sorts them with the stored key and direction, and sort keeps
 * the groups with a size ahead of the rest. viewFor builds each cell, records it in rowCell by row
 * and wires its check box once to checkAction. It then passes the cell to setCellView, which shows
 * the group's size, its title and a thumbnail of its first picture.
 */
#include "Data&DD/SimilarImageFinderCateDD.h"

#include "Data&DD/CategoryInfoDD.h"
#include "Data&DD/ListOrder.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"
#include "Util/ThumbnailLoader.h"
#include "kit/Backgrounds.h"

SimilarImageFinderCateDD::SimilarImageFinderCateDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight,
                                                   std::function<void(int)> selectRowAction)
    : data(std::move(data)), rowHeight(rowHeight), selectRowAction(std::move(selectRowAction)) {
    CategoryInfoCellView::registerLayout();
}

void SimilarImageFinderCateDD::reloadData(std::vector<kelvra::FileInformationPtr> newData, bool isErase) {
    // Cells are kept when the new list is empty or isErase is false, but the groups are replaced
    // either way.
    if (!newData.empty() && isErase) rowCell.clear();
    data = std::move(newData);
    sort(sortBy, sortDirection);
}

void SimilarImageFinderCateDD::sort(const QString& by, const QString& with) {
    std::vector<kelvra::FileInformationPtr> sized;
    std::vector<kelvra::FileInformationPtr> empty;
    // Groups with a size of 0 or less make up the second part.
    for (auto& group : data) (group->size > 0 ? sized : empty).push_back(group);
    sortDirection = with;
    sortBy = by;
    const bool ascending = with == QLatin1String("Ascending");
    const QString key = by.toLower();
    const auto titleOf = [](const kelvra::FileInformationPtr& group) -> const std::string& { return group->title; };
    if (key == QLatin1String("name")) {
        listorder::sortByTitle(sized, ascending, titleOf);
        listorder::sortByTitle(empty, ascending, titleOf);
    } else if (key == QLatin1String("size")) {
        listorder::sortBySize(sized, ascending, [](const kelvra::FileInformationPtr& group) { return group->size; });
    }
    data = std::move(sized);
    data.insert(data.end(), empty.begin(), empty.end());
}

void SimilarImageFinderCateDD::eraseData() {
    data.clear();
    rowCell.clear();
}

int SimilarImageFinderCateDD::numberOfRows(kit::TableView& /*tableView*/) {
    return static_cast<int>(data.size());
}

int SimilarImageFinderCateDD::heightOfRow(kit::TableView& /*tableView*/, int /*row*/) {
    return rowHeight;
}

kit::TableRowView* SimilarImageFinderCateDD::rowViewForRow(kit::TableView& /*tableView*/, int /*row*/) {
    auto* rowView = new CustomHighlineRowView();
    rowView->setTableSelectColor(Qt::transparent);
    return rowView;
}

QWidget* SimilarImageFinderCateDD::viewFor(kit::TableView& tableView, const kit::TableColumn* /*column*/, int row) {
    const auto info = Util::getValue(data, row);
    if (!info) return nullptr;
    QWidget* made = tableView.makeView(QString::fromLatin1(cellName), this);
    auto* cell = qobject_cast<CategoryInfoCellView*>(made);
    if (!cell) {
        // A view of another type is deleted here rather than shown.
        delete made;
        return nullptr;
    }
    rowCell[row] = cell;
    // The property marks a button that is already connected, so a reused cell does not add a
    // second connection and fire checkAction twice.
    if (cell->checkButton && !cell->checkButton->property("similarGroupCheck").toBool()) {
        cell->checkButton->setProperty("similarGroupCheck", true);
        QPointer<CheckButton> box = cell->checkButton;
        QObject::connect(box, &QAbstractButton::clicked, box, [this, box] {
            if (box && checkAction) checkAction(box);
        });
    }
    cell->awakeFromNib();
    setCellView(cell, *info, row);
    return cell;
}

bool SimilarImageFinderCateDD::shouldSelectRow(kit::TableView& /*tableView*/, int row) {
    if (selectRowAction) selectRowAction(row);
    // Returning false stops the table from selecting the row; the row is only passed to
    // selectRowAction.
    return false;
}

void SimilarImageFinderCateDD::setCellView(CategoryInfoCellView* cell, const kelvra::FileInformationPtr& info, int row) {
    const bool chosen = row == currentIndex;
    kit::ensureLayer(cell->backgroundView);
    cell->isNoImage = false;
    CategoryInfoDD::showLoaded(cell);
    cell->normalBackGroundColor = QStringLiteral("ToolKitPanelBackgroundColor");
    // The text alone: changeStatus below styles both texts for the row's state.
    if (cell->categorySize) cell->categorySize->setStringValue(QString::fromStdString(Util::convertToString(info->size)));
    // The first child picture stands for the group; a group without children, or with a null first
    // child, keeps its current icon.
    if (!info->childrens.empty() && info->childrens.front() && cell->categoryIcon) {
        // Decoded off the GUI thread; the placeholder shows until then.
        ThumbnailLoader::showIn(cell->categoryIcon, QString::fromStdString(info->childrens.front()->url.path()));
    }
    if (cell->categoryTitle) {
        cell->categoryTitle->setUsesSingleLineMode(true);
        // Head truncation keeps the end of a long title visible.
        cell->categoryTitle->setLineBreakMode(kit::LineBreakMode::TruncatingHead);
        cell->categoryTitle->setStringValue(QString::fromStdString(info->title));
    }
    cell->changeStatus(chosen);
    // The box is drawn after changeStatus, from the group's state and whether this row is the
    // chosen one.
    if (cell->checkButton) cell->checkButton->changeImage(chosen, static_cast<int>(info->state.load()));
}
