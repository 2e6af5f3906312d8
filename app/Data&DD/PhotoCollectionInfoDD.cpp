/*
 * Feeds the thumbnail grid from its own vector of records. reloadData and sortData reorder that
 * vector, and item() builds a cell for each index through setView. rowCells keeps a guarded
 * pointer to each built cell by index; it is emptied on every reload or erase, so indices from an
 * earlier order are dropped.
 */
#include "Data&DD/PhotoCollectionInfoDD.h"

#include "Data&DD/ListOrder.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/AniCheck.h"
#include "kit/TextField.h"

#include <algorithm>

PhotoCollectionInfoDD::PhotoCollectionInfoDD(std::vector<kelvra::FileInformationPtr> data,
                                             FilterDataDelegate* filterDataDelegate)
    : data(std::move(data)), filterDataDelegate(filterDataDelegate) {
    PhotoCollectionView::registerNib();
}

void PhotoCollectionInfoDD::reloadData(std::vector<kelvra::FileInformationPtr> newData, bool flag) {
    rowCells.clear();
    // An empty list is ignored unless `flag` is set, in which case it empties the grid.
    if (!newData.empty() || flag) data = std::move(newData);
    // Reapplies the stored key and direction so that new rows follow the current order.
    sortData(sortDirection, sortBy);
}

void PhotoCollectionInfoDD::eraseData() {
    data.clear();
    rowCells.clear();
}

void PhotoCollectionInfoDD::sortData(const QString& direction, const QString& by) {
    sortDirection = direction;
    sortBy = by;
    const bool ascending = direction == QLatin1String("Ascending");
    const QString key = by.toLower();
    // Any other key stores the settings and leaves the order unchanged.
    if (key == QLatin1String("name")) {
        listorder::sortByTitle(data, ascending, [](const kelvra::FileInformationPtr& p) -> const std::string& { return p->title; });
    } else if (key == QLatin1String("date")) {
        std::stable_sort(data.begin(), data.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a->date < b->date : b->date < a->date;
        });
    } else if (key == QLatin1String("size")) {
        listorder::sortBySize(data, ascending, [](const kelvra::FileInformationPtr& p) { return p->size; });
    }
}

int PhotoCollectionInfoDD::numberOfItems(kit::CollectionView& /*collectionView*/) {
    return static_cast<int>(data.size());
}

QSize PhotoCollectionInfoDD::sizeForItem(kit::CollectionView& /*collectionView*/, int /*index*/) {
    return {150, 150};
}

kit::CollectionViewItem* PhotoCollectionInfoDD::item(kit::CollectionView& collectionView, int index) {
    kit::CollectionViewItem* made = collectionView.makeItem(QString::fromLatin1(itemIdentifier), index);
    auto* cell = qobject_cast<PhotoCollectionView*>(made);
    const auto info = Util::getValue(data, index);
    // When the cast fails or no record exists at `index`, the item is returned unconfigured.
    if (!cell || !info) return made;
    cell->checkAction = detailCheckAction;
    setView(cell, *info);
    // The QPointer turns null once the cell is destroyed, so a stale entry cannot reach a deleted
    // cell.
    rowCells[index] = cell;
    return cell;
}

void PhotoCollectionInfoDD::setView(PhotoCollectionView* cell, const kelvra::FileInformationPtr& info) {
    cell->view();
    cell->showPicture(QString::fromStdString(info->url.path()));
    UIInfo& styles = UIInfo::defaults();
    const MyUI style = styles.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor"));
    if (cell->nameLabel) {
        cell->nameLabel->setAttributedStringValue(
            UIUtil::instance().getAttributedString(QString::fromStdString(info->title), style, kit::TextAlignment::Center));
    }
    if (cell->sizeLabel) {
        cell->sizeLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
            QString::fromStdString(Util::convertToString(info->size)), style, kit::TextAlignment::Center));
    }
    // The box is ticked only for a state of exactly 1; any other state shows it unticked.
    if (cell->aniCheck) cell->aniCheck->setState(info->state.load() == 1);
}
