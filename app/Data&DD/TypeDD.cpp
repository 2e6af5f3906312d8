#include "Data&DD/TypeDD.h"

#include "Util/LocalizationInfo.h"
#include "Util/Util.h"
#include "View/CustomHighlineRowView.h"
#include "View/TypeCellView.h"
#include "View/TypeDetailCellView.h"

TypeDD::TypeDetailModel::TypeDetailModel(std::string name) : name(std::move(name)) {}

void TypeDD::TypeDetailModel::updateCategoryInfo() {
    if (!categoryInfo) return;
    const auto count = static_cast<std::int64_t>(categoryInfo->childrens.size());
    std::int64_t ticked = 0;
    std::int64_t unticked = 0;
    for (const auto& file : categoryInfo->childrens) {
        const auto state = file->state.load();
        if (state == 1) ++ticked;
        if (state == 0) ++unticked;
    }
    // An empty category is mixed: neither count "exists" for it.
    if (count > 0 && ticked == count) {
        categoryInfo->state.store(1);
    } else if (count > 0 && unticked == count) {
        categoryInfo->state.store(0);
    } else {
        categoryInfo->state.store(-1);
    }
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
    for (std::size_t i = 0; i < typeList_.size(); ++i) {
        auto group = std::make_shared<TypeModel>();
        group->typeName = typeList_[i];
        for (const auto& name : lists_[i]) group->details.push_back(std::make_shared<TypeDetailModel>(name));
        data.push_back(std::move(group));
    }
}

void TypeDD::updateData(const std::function<void(std::int64_t)>& completion) {
    for (const auto& group : data) {
        for (const auto& row : group->details) row->updateCategoryInfo();
    }
    if (completion) completion(0);
}

TypeDD::TypeModelPtr TypeDD::groupOf(const kit::OutlineItem& item) const {
    for (const auto& group : data) {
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
    if (!item) return static_cast<int>(data.size());
    if (const auto group = groupOf(item)) return static_cast<int>(group->details.size());
    return 0;
}

kit::OutlineItem TypeDD::child(kit::OutlineView& /*outlineView*/, int index, const kit::OutlineItem& item) {
    if (index < 0) return nullptr;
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
    cell->changeStatus(currentIndex == outlineView.rowForItem(item));
    return cell;
}

bool TypeDD::shouldSelectItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) {
    if (rowOf(item) && rowSelectAction) rowSelectAction(outlineView.rowForItem(item));
    return false;
}

kit::TableRowView* TypeDD::rowViewForItem(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& /*item*/) {
    auto* row = new CustomHighlineRowView();
    row->setTableSelectColor(Qt::transparent);
    return row;
}
