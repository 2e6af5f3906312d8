/*
 * Drives the shredder table from its own vector of shared items. reloadData replaces the items,
 * reapplies the stored sort and reports whether any are left. The one-argument sort toggles the
 * direction on a repeated key and hands over to the two-argument sort, which reorders data.
 * viewFor builds each reusable cell and sets its check state from the item and the current row;
 * setCellView fills its icon, size and path, and switches the size to a result word once the item
 * has a shred result.
 */
#include "Data&DD/ShrederInfoDD.h"

#include "Data&DD/ListOrder.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"
#include "platform/foundation/ByteCountFormatter.h"

#include <QFile>

ShrederInfoDD::ShrederInfoDD(std::vector<ShredModelPtr> initial, std::function<void(int)> selectRow,
                             FilterDataDelegate* delegate)
    : data(std::move(initial)), selectRowAction(std::move(selectRow)), filterDataDelegate(delegate) {
    ShrederTableCellView::registerLayout();
}

void ShrederInfoDD::reloadData(std::vector<ShredModelPtr> newData) {
    data = std::move(newData);
    // The arguments go key first, then direction, the order the two-argument sort expects.
    sort(sortBy, sortDirection);
    if (filterDataDelegate) filterDataDelegate->filterDataHandler(!data.empty());
}

void ShrederInfoDD::sort(const QString& key) {
    // The match is exact and case-sensitive. With "Name" and Ascending stored, sort("Name") turns
    // to Descending, and a following sort("Size") keeps Descending.
    if (key == sortBy) {
        sortDirection = sortDirection == QLatin1String("Ascending") ? QStringLiteral("Descending")
                                                                    : QStringLiteral("Ascending");
    }
    sortBy = key;
    sort(sortBy, sortDirection);
}

void ShrederInfoDD::sort(const QString& key, const QString& direction) {
    sortBy = key;
    sortDirection = direction;
    const bool ascending = direction == QLatin1String("Ascending");
    const QString lowered = key.toLower();
    if (lowered == QLatin1String("name")) {
        listorder::sortByTitle(data, ascending, [](const ShredModelPtr& item) { return item->title; });
    } else if (lowered == QLatin1String("size")) {
        listorder::sortBySize(data, ascending, [](const ShredModelPtr& item) { return item->size; });
    }
}

int ShrederInfoDD::numberOfRows(kit::TableView& /*tableView*/) {
    return static_cast<int>(data.size());
}

int ShrederInfoDD::heightOfRow(kit::TableView& /*tableView*/, int /*row*/) {
    return rowHeight;
}

QWidget* ShrederInfoDD::viewFor(kit::TableView& tableView, const kit::TableColumn* /*column*/, int row) {
    const auto item = Util::getValue(data, row);
    if (!item) return nullptr;
    auto* cell = qobject_cast<ShrederTableCellView*>(tableView.makeView(cellName, this));
    if (!cell) return nullptr;
    cell->checkAction = checkAction;
    cell->openAction = openAction;
    cell->awakeFromNib();
    const bool current = row == currentIndex;
    // The box shows the item's state and whether this row is the current one.
    if (cell->checkButton) cell->checkButton->setState((*item)->state, current);
    cell->setStatus(current);
    setCellView(cell, *item);
    return cell;
}

void ShrederInfoDD::setCellView(ShrederTableCellView* cell, const ShredModelPtr& info) {
    UIInfo& ui = UIInfo::defaults();
    const MyUI plain = ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor"));
    if (cell->icon) cell->icon->setImage(info->image);
    if (cell->sizeLabel) {
        cell->sizeLabel->setStringValue(QString::fromStdString(platform::foundation::formatByteCount(info->size)));
        // The plain style is reapplied each time, so a reused cell loses the error colour of an
        // earlier row.
        UIUtil::instance().setTextAttribute(cell->sizeLabel, plain, kit::TextAlignment::Right);
    }
    if (cell->pathLabel) {
        // decodeName turns the path's bytes into text using the file system's local encoding.
        cell->pathLabel->setStringValue(QFile::decodeName(QByteArray::fromStdString(info->url.path())));
        UIUtil::instance().setTextAttribute(cell->pathLabel, plain, kit::TextAlignment::Left);
    }
    // With no shred result yet, the row stays at full opacity and shows its byte count.
    if (!info->shredState) {
        cell->setAlphaValue(1.0);
        return;
    }
    if (cell->sizeLabel) {
        // Shown as they stand, never translated.
        cell->sizeLabel->setStringValue(*info->shredState == 0 ? QStringLiteral("Clean") : QStringLiteral("Error"));
        UIUtil::instance().setTextAttribute(cell->sizeLabel,
                                            ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("ErrorColor")),
                                            kit::TextAlignment::Right);
    }
    cell->setAlphaValue(0.7);
}

bool ShrederInfoDD::shouldSelectRow(kit::TableView& /*tableView*/, int row) {
    if (selectRowAction) selectRowAction(row);
    // Selection always goes ahead; the row is first reported to the owner.
    return true;
}

kit::TableRowView* ShrederInfoDD::rowViewForRow(kit::TableView& /*tableView*/, int /*row*/) {
    auto* rowView = new CustomHighlineRowView();
    // The colour is transparent so the table paints no selection highlight; a new row view is made
    // for each row.
    rowView->setTableSelectColor(Qt::transparent);
    return rowView;
}
