/*
 * Builds the fixed three-group outline of category rows and keeps each row's ticked and unticked
 * counts, so a category's state is derived without walking its files. A row is counted in one of
 * two ways. Either it walks its bound category in updateCategoryInfo, or it takes a Tally made on
 * any thread by tally and installed on the main thread by takeTally. After that, fileStateChanged
 * adjusts the counts of the rows a file is listed in, using the installed tally's bit masks.
 * countedFor records which category a row's counts belong to; when the binding changes, the row
 * falls back to uncounted and is counted again.
 */
#include "Data&DD/TypeDD.h"

#include <tuple>

#include "Util/LocalizationInfo.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"
#include "View/TypeCellView.h"
#include "View/TypeDetailCellView.h"

TypeDD::TypeDetailModel::TypeDetailModel(std::string name) : name(std::move(name)) {}

// Counts from scratch. A state other than 1 or 0 counts in neither, so one such file leaves the
// category mixed.
void TypeDD::TypeDetailModel::updateCategoryInfo() {
    if (!categoryInfo) return;
    ticked = 0;
    unticked = 0;
    for (const auto& file : categoryInfo->childrens) {
        const auto state = file->state.load();
        if (state == 1) ++ticked;
        if (state == 0) ++unticked;
    }
    // Lets updateData and fileStateChanged tell later whether the row has been bound to another
    // category since.
    countedFor = categoryInfo.get();
    applyCounts();
}

void TypeDD::TypeDetailModel::applyCounts() {
    const auto count = static_cast<std::int64_t>(categoryInfo->childrens.size());
    // An empty category is mixed: neither count "exists" for it.
    if (count > 0 && ticked == count) {
        categoryInfo->state.store(1);
    } else if (count > 0 && unticked == count) {
        categoryInfo->state.store(0);
    } else {
        categoryInfo->state.store(-1);
    }
    // The size is taken from the category, not summed from the files.
    size = categoryInfo->size;
}

TypeDD::TypeDD(int rowHeight)
    : rowHeight(rowHeight),
      typeList_{"By Type", "By Date", "By Size"},
      lists_{{"Archives", "Pictures", "Movies", "Music", "Other"},
             {"1 Year Ago", "1 Month Ago", "1 Week Ago", "Last Week"},
             {"Huge", "Average", "Small"}} {
    TypeCellView::registerLayout();
    TypeDetailCellView::registerLayout();
    // Group i takes the names of lists_[i]. These hold 5, 4 and 3 names, which makes 12 rows, the
    // value of rowCount.
    for (std::size_t i = 0; i < typeList_.size(); ++i) {
        auto group = std::make_shared<TypeModel>();
        group->typeName = typeList_[i];
        for (const auto& name : lists_[i]) group->details.push_back(std::make_shared<TypeDetailModel>(name));
        data.push_back(std::move(group));
    }
}

void TypeDD::updateData(const std::function<void(std::int64_t)>& completion) {
    for (const auto& group : data) {
        for (const auto& row : group->details) {
            if (!row->categoryInfo) continue;
            // Counts still of the bound category are reused. A row rebound, or dropped by
            // fileStateChanged, walks its files again.
            if (row->countedFor == row->categoryInfo.get()) {
                row->applyCounts();
            } else {
                row->updateCategoryInfo();
            }
        }
    }
    // Runs synchronously with 0 each time, also when no row is bound.
    if (completion) completion(0);
}

void TypeDD::fileStateChanged(const kelvra::FileInformation& file, std::int64_t before) {
    // Bumped for every report, even for files no row lists, so a tally made before this call is
    // out of date.
    ++stateChanges_;
    const std::int64_t after = file.state.load();
    const auto found = tally_.rowsOfFile.find(&file);
    // A file unknown to the installed tally gets mask 0 and changes no counts.
    const std::uint16_t listedIn = found != tally_.rowsOfFile.end() ? found->second : 0;
    std::size_t index = 0;
    for (const auto& group : data) {
        for (const auto& row : group->details) {
            // The row's flat index across the groups in order, the same order that boundCategories
            // and the tally use.
            const std::size_t i = index++;
            if (!row->countedFor) continue;
            // Adjusts a row only while the row's category, its counted category and the tally's
            // category for index i all agree; otherwise bit i of the mask says nothing about this
            // row.
            if (i >= rowCount || row->countedFor != row->categoryInfo.get() ||
                row->countedFor != tally_.categories[i].get()) {
                // Counted without knowing which files the category lists: counted again when next needed.
                row->countedFor = nullptr;
                continue;
            }
            if ((listedIn & (1u << i)) == 0) continue;
            // Each difference is -1, 0 or 1. A file going from 0 to 1 gives ticked +1 and unticked
            // -1; from -1 to 1 it gives ticked +1 only.
            row->ticked += (after == 1) - (before == 1);
            row->unticked += (after == 0) - (before == 0);
        }
    }
}

std::array<kelvra::CategoryInformationPtr, TypeDD::rowCount> TypeDD::boundCategories() const {
    std::array<kelvra::CategoryInformationPtr, rowCount> bound;
    std::size_t index = 0;
    for (const auto& group : data) {
        for (const auto& row : group->details) {
            // Rows past rowCount are skipped; the fixed groups give exactly 12.
            if (index < rowCount) bound[index] = row->categoryInfo;
            ++index;
        }
    }
    return bound;
}

TypeDD::Tally TypeDD::tally(const std::array<kelvra::CategoryInformationPtr, rowCount>& categories) {
    Tally made;
    made.categories = categories;
    std::size_t files = 0;
    // Sums the files first so the map reserves once. A file listed in two categories is counted in
    // both.
    for (const auto& category : categories) files += category ? category->childrens.size() : 0;
    made.rowsOfFile.reserve(files);
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (!categories[i]) continue;
        auto& [ticked, unticked] = made.counts[i];
        for (const auto& file : categories[i]->childrens) {
            const auto state = file->state.load();
            if (state == 1) ++ticked;
            if (state == 0) ++unticked;
            // Bit i stands for row i, so 12 rows fit in 16 bits; a file in two rows gets both
            // bits.
            made.rowsOfFile[file.get()] |= static_cast<std::uint16_t>(1u << i);
        }
    }
    return made;
}

TypeDD::Tally TypeDD::takeTally(Tally tally) {
    std::size_t index = 0;
    for (const auto& group : data) {
        for (const auto& row : group->details) {
            const std::size_t i = index++;
            if (i >= rowCount) continue;
            // Clearing the slot makes fileStateChanged find a mismatch for this row and mark it to
            // be counted again.
            if (!row->categoryInfo || row->categoryInfo != tally.categories[i]) {
                // Bound elsewhere since: the tally says nothing of this row.
                tally.categories[i] = nullptr;
                continue;
            }
            std::tie(row->ticked, row->unticked) = tally.counts[i];
            // Marks the counts as belonging to this category, as updateCategoryInfo does.
            row->countedFor = row->categoryInfo.get();
            row->applyCounts();
        }
    }
    // The new tally becomes tally_, and the replaced one goes back to the caller to be freed where
    // it is dropped.
    std::swap(tally_, tally);
    return tally;
}

TypeDD::TypeModelPtr TypeDD::groupOf(const kit::OutlineItem& item) const {
    for (const auto& group : data) {
        // Groups are told apart by pointer identity with the item, not by name.
        if (group.get() == item.get()) return group;
    }
    return nullptr;
}

TypeDD::TypeDetailModelPtr TypeDD::rowOf(const kit::OutlineItem& item) const {
    if (!item) return nullptr;
    for (const auto& group : data) {
        for (const auto& row : group->details) {
            if (row.get() == item.get()) return row;
        }
    }
    return nullptr;
}

int TypeDD::numberOfChildren(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& item) {
    // A null item is the root, whose children are the groups.
    if (!item) return static_cast<int>(data.size());
    if (const auto group = groupOf(item)) return static_cast<int>(group->details.size());
    return 0;
}

kit::OutlineItem TypeDD::child(kit::OutlineView& /*outlineView*/, int index, const kit::OutlineItem& item) {
    if (index < 0) return nullptr;
    // An index out of range gives null.
    if (!item) return index < static_cast<int>(data.size()) ? data[static_cast<std::size_t>(index)] : nullptr;
    if (const auto group = groupOf(item)) {
        return index < static_cast<int>(group->details.size()) ? group->details[static_cast<std::size_t>(index)]
                                                               : nullptr;
    }
    return nullptr;
}

bool TypeDD::isItemExpandable(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& item) {
    return groupOf(item) != nullptr;
}

int TypeDD::heightOfRowByItem(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& /*item*/) {
    return rowHeight;
}

QWidget* TypeDD::viewFor(kit::OutlineView& outlineView, const kit::TableColumn* /*column*/,
                         const kit::OutlineItem& item) {
    if (const auto group = groupOf(item)) {
        QWidget* made = outlineView.makeView(typeCellName, this);
        auto* cell = qobject_cast<TypeCellView*>(made);
        // A made view that is not the expected cell type is deleted, and null is returned.
        if (!cell) {
            delete made;
            return nullptr;
        }
        cell->setTitleLabel(LocalizationInfo::valueOf(QString::fromStdString(group->typeName)));
        return cell;
    }
    const auto row = rowOf(item);
    if (!row) return nullptr;
    QWidget* made = outlineView.makeView(detailCellName, this);
    auto* cell = qobject_cast<TypeDetailCellView*>(made);
    if (!cell) {
        delete made;
        return nullptr;
    }
    cell->awakeFromNib();
    cell->setTitle(LocalizationInfo::valueOf(QString::fromStdString(row->name)));
    cell->setSizeLabel(QString::fromStdString(Util::convertToString(row->size)));
    // Compared with the outline row, where group rows count, the same number rowSelectAction
    // receives.
    cell->changeStatus(currentIndex == outlineView.rowForItem(item));
    return cell;
}

bool TypeDD::shouldSelectItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) {
    // Only category rows report clicks. Returning false keeps the outline from selecting, so
    // highlighting comes from currentIndex alone.
    if (rowOf(item) && rowSelectAction) rowSelectAction(outlineView.rowForItem(item));
    return false;
}

kit::TableRowView* TypeDD::rowViewForItem(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& /*item*/) {
    auto* row = new CustomHighlineRowView();
    // Transparent, since the outline itself never selects a row.
    row->setTableSelectColor(Qt::transparent);
    return row;
}
