/*
 * Holds all file records in `data` and the rows shown in `filteredData`, which filterData rebuilds
 * from `data` and sortData reorders; reloadData runs both with the stored keyword and order.
 * Outline items are type-erased pointers to records, converted by itemOf and recordOf.
 * numberOfChildren works out each record's child list into visible_ and child reuses it, while
 * every change of rows clears that cache and the cell list. viewFor makes and records each cell,
 * and updateCellView fills it.
 */
#include "Data&DD/DetailInfoDD.h"

#include <algorithm>

#include "Data&DD/ListOrder.h"
#include "Util/FileIcon.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"

DetailInfoDD::DetailInfoDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight, FilterDataDelegate* delegate,
                           DetailCheckDelegate* detailCheckDelegate)
    : data(std::move(data)), rowHeight(rowHeight), delegate(delegate), detailCheckDelegate(detailCheckDelegate) {
    DetailInfoCellView::registerLayout();
}

DetailInfoDD& DetailInfoDD::attach(std::unique_ptr<DetailInfoDD>& list, kit::OutlineView* outline, int rowHeight,
                                   FilterDataDelegate* delegate,
                                   std::function<void(const kelvra::FileInformationPtr&)> select,
                                   std::function<void(CheckButton*)> check) {
    // Only the first call builds and wires the list; later calls ignore every argument but `list`.
    if (!list) {
        list = std::make_unique<DetailInfoDD>(std::vector<kelvra::FileInformationPtr>{}, rowHeight, delegate, nullptr);
        list->selectAction = std::move(select);
        list->detailCheckAction = std::move(check);
        outline->setDataSource(list.get());
        outline->setDelegate(list.get());
    }
    return *list;
}

// The cast is unchecked: an item must come from itemOf or be null, which yields a null record.
kelvra::FileInformationPtr DetailInfoDD::recordOf(const kit::OutlineItem& item) {
    return std::static_pointer_cast<kelvra::FileInformation>(item);
}

kit::OutlineItem DetailInfoDD::itemOf(const kelvra::FileInformationPtr& record) {
    return std::static_pointer_cast<void>(record);
}

// The caches refer to rows about to change, so they go first. Filtering rebuilds filteredData in
// data order, so sorting has to follow it.
void DetailInfoDD::reloadData(std::vector<kelvra::FileInformationPtr> details, bool flag) {
    cells.clear();
    visible_.clear();
    if (!details.empty() || flag) data = std::move(details);
    filterData(keyword);
    sortData(sortDirection, sortBy);
}

void DetailInfoDD::eraseData() {
    data.clear();
    filteredData.clear();
    cells.clear();
    visible_.clear();
}

namespace {

bool isListed(const kelvra::FileInformationPtr& record, const QString& word) {
    // Records of size zero or less never list, whatever the word; an empty word lists every other
    // record. E.g. "cache" matches a title "Browser Cache", since case is ignored.
    if (record->size <= 0) return false;
    // The raw title is searched, not the translated text the row shows.
    return word.isEmpty() || QString::fromStdString(record->title).contains(word, Qt::CaseInsensitive);
}

void sortRecords(std::vector<kelvra::FileInformationPtr>& rows, const QString& direction, const QString& by) {
    const bool ascending = direction == QLatin1String("Ascending");
    // Only exactly "Ascending" ascends; the key ignores case, and any key other than name or size
    // leaves the rows as they are.
    const QString key = by.toLower();
    if (key == QLatin1String("name")) {
        listorder::sortByTitle(rows, ascending, [](const auto& record) -> const std::string& { return record->title; });
    } else if (key == QLatin1String("size")) {
        listorder::sortBySize(rows, ascending, [](const auto& record) { return record->size; });
    }
}

}  // namespace

void DetailInfoDD::filterData(const QString& word) {
    // The word is kept so reloadData filters with it again. The result follows data order, not the
    // last sort, until sortData runs.
    keyword = word;
    filteredData.clear();
    for (const auto& record : data) {
        if (isListed(record, keyword)) filteredData.push_back(record);
    }
    // The delegate hears whether any row remains, also when none does.
    if (delegate) delegate->filterDataHandler(!filteredData.empty());
}

void DetailInfoDD::sortData(const QString& direction, const QString& by) {
    sortDirection = direction;
    sortBy = by;
    // Only the shown rows are reordered; data keeps its order.
    sortRecords(filteredData, direction, by);
}

std::vector<kelvra::FileInformationPtr> DetailInfoDD::listedRecords(const std::vector<kelvra::FileInformationPtr>& records,
                                                                    const QString& word, const QString& direction,
                                                                    const QString& by) {
    std::vector<kelvra::FileInformationPtr> rows;
    rows.reserve(records.size());
    for (const auto& record : records) {
        if (isListed(record, word)) rows.push_back(record);
    }
    sortRecords(rows, direction, by);
    return rows;
}

std::pair<std::vector<kelvra::FileInformationPtr>, std::vector<kelvra::FileInformationPtr>> DetailInfoDD::takeListed(
    std::vector<kelvra::FileInformationPtr> records, std::vector<kelvra::FileInformationPtr> listed) {
    // The swaps put the previous data and filteredData into the parameters, which are returned.
    // keyword and the sort fields stay as they are, and a later reloadData filters and sorts with
    // them.
    cells.clear();
    visible_.clear();
    std::swap(data, records);
    std::swap(filteredData, listed);
    if (delegate) delegate->filterDataHandler(!filteredData.empty());
    return {std::move(records), std::move(listed)};
}

const std::vector<kelvra::FileInformationPtr>& DetailInfoDD::visibleChildren(const kelvra::FileInformationPtr& record) {
    // Recomputed on every call, overwriting the cached entry; the returned reference stays valid
    // until visible_ is cleared, since map elements don't move on rehash.
    auto& visible = visible_[record.get()];
    visible.clear();
    for (const auto& child : record->childrens) {
        if (child && child->state != -2) visible.push_back(child);
    }
    return visible;
}

int DetailInfoDD::numberOfChildren(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& item) {
    // A null item is the root, whose children are the shown rows; any other count refreshes the
    // record's cached children.
    if (!item) return int(filteredData.size());
    return int(visibleChildren(recordOf(item)).size());
}

kit::OutlineItem DetailInfoDD::child(kit::OutlineView& /*outlineView*/, int index, const kit::OutlineItem& item) {
    if (!item) {
        return index >= 0 && index < int(filteredData.size()) ? itemOf(filteredData[size_t(index)]) : nullptr;
    }
    const auto record = recordOf(item);
    auto found = visible_.find(record.get());
    // Uses the list numberOfChildren cached, working it out only if missing; an index out of range
    // gives a null item.
    const auto& visible = found != visible_.end() ? found->second : visibleChildren(record);
    return index >= 0 && index < int(visible.size()) ? itemOf(visible[size_t(index)]) : nullptr;
}

bool DetailInfoDD::isItemExpandable(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& item) {
    const auto record = recordOf(item);
    // A record of size zero never expands even with children, and a null item answers false; the
    // cache is not touched.
    if (!record || record->size == 0) return false;
    return std::any_of(record->childrens.begin(), record->childrens.end(),
                       [](const auto& child) { return child && child->state != -2; });
}

int DetailInfoDD::heightOfRowByItem(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& /*item*/) {
    return rowHeight;
}

// Every row has the one height; a derived list that answers heights per row answers 0 here.
int DetailInfoDD::uniformHeightOfRows(kit::OutlineView& /*outlineView*/) { return rowHeight; }

bool DetailInfoDD::shouldSelectItem(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& item) {
    // Returning false always leaves the selection to the owner's selectAction.
    if (const auto record = recordOf(item); record && selectAction) selectAction(record);
    return false;
}

kit::TableRowView* DetailInfoDD::rowViewForItem(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& /*item*/) {
    auto* row = new CustomHighlineRowView();
    row->setTableSelectColor(Qt::transparent);
    return row;
}

QWidget* DetailInfoDD::viewFor(kit::OutlineView& outlineView, const kit::TableColumn* /*column*/,
                               const kit::OutlineItem& item) {
    const auto record = recordOf(item);
    if (!record) return nullptr;
    const int row = outlineView.rowForItem(item);
    QWidget* made = outlineView.makeView(cellName, this);
    auto* cell = qobject_cast<DetailInfoCellView*>(made);
    if (!cell) {
        delete made;
        return nullptr;
    }
    cell->info = record;
    cell->detailCheckAction = detailCheckAction;
    cell->awakeFromNib();
    // A cell already recorded, as a reused one would be, is not added again.
    if (std::none_of(cells.begin(), cells.end(), [cell](const auto& known) { return known == cell; })) {
        cells.push_back(cell);
    }
    updateCellView(cell, record, outlineView, item);
    // changeStatus gets true only for the row at currentIndex.
    cell->changeStatus(row == currentIndex);
    return cell;
}

void DetailInfoDD::updateCellView(DetailInfoCellView* cell, const kelvra::FileInformationPtr& info,
                                  kit::OutlineView& /*outlineView*/, const kit::OutlineItem& /*item*/) {
    // The check image follows the record's state, read atomically.
    if (cell->checkBtn) cell->checkBtn->changeImage(false, int(info->state.load()));
    if (cell->typeIcon) cell->typeIcon->setImage(FileIcon::resolve(info->icon, info->url.path()));
    const MyUI style = UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor"));
    const QString title = LocalizationInfo::valueOf(QString::fromStdString(info->title));
    if (cell->nameLabel) {
        cell->nameLabel->setAttributedStringValue(
            UIUtil::instance().getAttributedString(title, style, kit::TextAlignment::Left));
        // Tool tips guess rich text from their content: escaped, a name like "<b>x" stays literal.
        cell->nameLabel->setToolTip(QStringLiteral("<p style='white-space:pre'>") + title.toHtmlEscaped() +
                                    QStringLiteral("</p>"));
    }
    LOG_DEBUG("info size String：{}", info->size);
    LOG_DEBUG("byteString：{}", Util::convertToString(info->size));
    if (cell->sizeLabel) {
        cell->sizeLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
            QString::fromStdString(Util::convertToString(info->size, 2)), style, kit::TextAlignment::Right));
    }
}
