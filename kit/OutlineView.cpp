/*
 * Lays out the data source's tree as rows in one of three modes, which flatten chooses on each
 * reload. In flat mode nothing is expanded and only a count is kept. In grouped mode only
 * top-level items are open, or their children are leaves, and groups_ holds each group's start row
 * and child count. In full mode rows_ is built by walking the expanded items. In the two lazy
 * modes rowItem asks for a row's item when the row is first used and caches it in flatItems_ until
 * the next reload. rowIndex_ gathers item-to-row entries as rows are used, and indexAllRows turns
 * lazy rows into rows_ once a lookup needs every row.
 */
#include "kit/OutlineView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kit {

const QString OutlineView::DisclosureButtonKey = QStringLiteral("kit.OutlineViewDisclosureButton");

// The default ignores the item and gives every row the view's row height.
int OutlineViewDelegate::heightOfRowByItem(OutlineView& outlineView, const OutlineItem& /*item*/) {
    return outlineView.rowHeight();
}

DisclosureButton::DisclosureButton(QWidget* parent) : QWidget(parent) { setCursor(Qt::ArrowCursor); }

void DisclosureButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const Image& shown = expanded ? alternateImage : image;
    if (!shown.isNull()) {
        QSize size = shown.size();
        // Images are only shrunk, never enlarged: a 32x16 image in a 16x16 button becomes 16x8,
        // while an 8x8 image keeps its size.
        if (scaleProportionallyDown && (size.width() > width() || size.height() > height())) {
            size.scale(this->size(), Qt::KeepAspectRatio);
        }
        // Centers the image: a 16x8 image in a 16x16 button is drawn from (0,4).
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawPixmap(target, shown.pixmap(size, devicePixelRatioF()));
        return;
    }
    // No artwork: a small triangle, pointing right when collapsed and down when expanded.
    const QPointF c(width() / 2.0, height() / 2.0);
    QPainterPath triangle;
    if (expanded) {
        triangle.moveTo(c.x() - 4, c.y() - 2);
        triangle.lineTo(c.x() + 4, c.y() - 2);
        triangle.lineTo(c.x(), c.y() + 3);
    } else {
        triangle.moveTo(c.x() - 2, c.y() - 4);
        triangle.lineTo(c.x() + 3, c.y());
        triangle.lineTo(c.x() - 2, c.y() + 4);
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, palette().color(QPalette::WindowText));
}

void DisclosureButton::mousePressEvent(QMouseEvent* event) {
    // Accepted so the press is not propagated to the parent row view.
    event->accept();
    if (event->button() == Qt::LeftButton && onClick) {
        auto click = onClick;  // the handler may reuse this button for another row
        click();
    }
}

OutlineView::OutlineView(QWidget* parent) : RowListView(parent) {
    // Lets makeView(DisclosureButtonKey, …) create the buttons that decorateRow places.
    registerCellFactory(DisclosureButtonKey, [] { return new DisclosureButton(); });
}

QWidget* OutlineView::makeView(const QString& identifier, const void* owner) { return RowListView::makeView(identifier, owner); }

// Depth-first: each child's row records its level and its parent's row, and the walk descends only
// into children that are remembered as expanded and are still expandable. Descendants of a
// collapsed item are never visited, even when they are remembered as expanded.
void OutlineView::appendChildren(const OutlineItem& parent, int level, int parentRow) {
    const int count = dataSource_->numberOfChildren(*this, parent);
    for (int i = 0; i < count; ++i) {
        OutlineItem child = dataSource_->child(*this, i, parent);
        rows_.push_back({child, level, parentRow});
        const int row = static_cast<int>(rows_.size()) - 1;
        if (child && expanded_.count(child.get()) && dataSource_->isItemExpandable(*this, child)) {
            appendChildren(child, level + 1, row);
        }
    }
}

void OutlineView::flatten() {
    rows_.clear();
    groups_.clear();
    flatItems_.clear();
    rowIndex_.clear();
    rowIndexComplete_ = false;
    flat_ = false;
    flatCount_ = 0;
    grouped_ = false;
    groupedCount_ = 0;
    // With no data source every mode is off, so rowCount is 0.
    if (!dataSource_) return;
    if (expanded_.empty()) {
        // Nothing expanded: the rows are the root's children; a long list costs nothing until shown.
        flat_ = true;
        // A negative count from the data source is treated as 0.
        flatCount_ = std::max(0, dataSource_->numberOfChildren(*this, nullptr));
        return;
    }
    groupOrFlatten();
}

void OutlineView::groupOrFlatten() {
    // Asks for each top-level item once. leaves stays true only while every expanded root reports
    // that its children are leaves.
    const int count = std::max(0, dataSource_->numberOfChildren(*this, nullptr));
    std::vector<OutlineItem> roots;
    roots.reserve(static_cast<size_t>(count));
    std::size_t expandedRoots = 0;
    bool leaves = true;
    for (int i = 0; i < count; ++i) {
        OutlineItem item = dataSource_->child(*this, i, nullptr);
        if (item && expanded_.count(item.get())) {
            ++expandedRoots;
            leaves = leaves && dataSource_->childrenAreLeaves(*this, item);
        }
        roots.push_back(std::move(item));
    }
    const auto openChildren = [this](const OutlineItem& item) {
        return item && expanded_.count(item.get()) && dataSource_->isItemExpandable(*this, item);
    };
    // Grouped when the expanded roots all have leaf children, or when every remembered expanded
    // item is a root. Example: A is expanded with 3 children, B is closed, C is expanded with 2
    // children; the groups start at rows 0, 4 and 5, and groupedCount_ is 8.
    if (leaves || expandedRoots == expanded_.size()) {
        // No row below the top level is expanded: each expanded item's children follow it by number.
        grouped_ = true;
        groups_.reserve(roots.size());
        int row = 0;
        for (OutlineItem& item : roots) {
            // An item remembered as expanded but no longer expandable contributes 0 child rows.
            const int children = openChildren(item) ? std::max(0, dataSource_->numberOfChildren(*this, item)) : 0;
            groups_.push_back({std::move(item), row, children});
            row += 1 + children;
        }
        groupedCount_ = row;
        return;
    }
    for (OutlineItem& item : roots) {
        rows_.push_back({item, 0, -1});
        if (openChildren(item)) appendChildren(item, 1, static_cast<int>(rows_.size()) - 1);
    }
}

// upper_bound finds the first group that starts after row, and the group before it holds the row.
// This requires groups_ to be non-empty and its first group to start at 0. With groups at 0, 4 and
// 5, row 6 gives group 2 and child 0, and row 4 gives group 1 and -1.
std::pair<size_t, int> OutlineView::locate(int row) const {
    const auto after = std::upper_bound(groups_.begin(), groups_.end(), row,
                                        [](int r, const Group& group) { return r < group.row; });
    const auto index = static_cast<size_t>(after - groups_.begin()) - 1;
    return {index, row - groups_[index].row - 1};
}

OutlineItem OutlineView::askFlatRow(int row, int count) const {
    // Asking the data source for a row is no change to the outline.
    auto& self = const_cast<OutlineView&>(*this);
    if (!dataSource_) return nullptr;
    // A data source that shrank before its reload answers no item rather than being asked past its end.
    if (count < 0) count = dataSource_->numberOfChildren(self, nullptr);
    return row < count ? dataSource_->child(self, row, nullptr) : nullptr;
}

// Neither cached nor indexed: the caller decides whether to keep the result.
OutlineItem OutlineView::askLazyRow(int row) const {
    if (flat_) return askFlatRow(row, flatCount_);
    const auto [group, child] = locate(row);
    const Group& g = groups_[group];
    if (child < 0) return g.item;
    auto& self = const_cast<OutlineView&>(*this);
    return dataSource_ ? dataSource_->child(self, child, g.item) : nullptr;
}

// Returns a reference, so every path hands back storage that stays put until the reload: the
// static null item, rows_, groups_, or an entry of flatItems_, whose elements an unordered_map
// does not move on insert.
const OutlineItem& OutlineView::rowItem(int row) const {
    static const OutlineItem none;
    if (row < 0 || row >= rowCount()) return none;
    if (!flat_ && !grouped_) {
        const OutlineItem& item = rows_[static_cast<size_t>(row)].item;
        // emplace never overwrites, so an item's first row stays in the index.
        if (!rowIndexComplete_ && item) rowIndex_.emplace(item.get(), row);
        return item;
    }
    if (grouped_) {
        const auto [group, child] = locate(row);
        if (child < 0) {
            const OutlineItem& item = groups_[group].item;
            if (!rowIndexComplete_ && item) rowIndex_.emplace(item.get(), row);
            return item;
        }
    }
    // Even a null answer is cached, so a row past the end of a shrunk list stays null until the
    // reload.
    if (const auto found = flatItems_.find(row); found != flatItems_.end()) return found->second;
    OutlineItem item = flat_ ? askFlatRow(row) : askLazyRow(row);
    if (item) rowIndex_.emplace(item.get(), row);
    return flatItems_.emplace(row, std::move(item)).first->second;
}

void OutlineView::indexAllRows() const {
    if (rowIndexComplete_) return;
    auto& self = const_cast<OutlineView&>(*this);
    // Every row is wanted: flat or grouped rows are all asked for and become ordinary ones, keeping the
    // items already asked for (which stay where they are until the reload: a caller may be holding one).
    const auto kept = [this](int row) -> OutlineItem {
        const auto found = flatItems_.find(row);
        return found != flatItems_.end() ? found->second : askLazyRow(row);
    };
    if (flat_) {
        // Asked once here, so the loop does not ask the data source for the count on every row.
        const int count = dataSource_ ? dataSource_->numberOfChildren(self, nullptr) : 0;
        self.rows_.reserve(static_cast<size_t>(flatCount_));
        for (int row = 0; row < flatCount_; ++row) {
            const auto found = flatItems_.find(row);
            self.rows_.push_back({found != flatItems_.end() ? found->second : askFlatRow(row, count), 0, -1});
        }
        self.flat_ = false;
    } else if (grouped_) {
        self.rows_.reserve(static_cast<size_t>(groupedCount_));
        for (const Group& group : groups_) {
            // Groups are visited in row order, so group.row is also the index of the group's own
            // entry in rows_, which makes it the children's parentRow.
            self.rows_.push_back({group.item, 0, -1});
            for (int child = 0; child < group.children; ++child) {
                self.rows_.push_back({kept(group.row + 1 + child), 1, group.row});
            }
        }
        self.grouped_ = false;
        self.groups_.clear();
    }
    // The first row of an item is its row, whichever was used first.
    rowIndex_.clear();
    rowIndex_.reserve(rows_.size());
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].item) rowIndex_.emplace(rows_[row].item.get(), static_cast<int>(row));
    }
    rowIndexComplete_ = true;
}

OutlineItem OutlineView::itemAtRow(int row) const { return rowItem(row); }

// A hit in the partial index costs nothing. The first miss indexes every row once, which in a lazy
// mode asks the data source for every item that has not yet been used. A miss after that answers
// -1 directly.
int OutlineView::rowForItem(const OutlineItem& item) const {
    if (!item) return -1;
    if (const auto found = rowIndex_.find(item.get()); found != rowIndex_.end()) return found->second;
    if (rowIndexComplete_) return -1;
    indexAllRows();
    const auto found = rowIndex_.find(item.get());
    return found == rowIndex_.end() ? -1 : found->second;
}

int OutlineView::levelForRow(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    // Grouped rows are level 0 for a group's own row and level 1 for its children; flat rows are
    // always level 0.
    if (grouped_) return locate(row).second < 0 ? 0 : 1;
    return flat_ ? 0 : rows_[static_cast<size_t>(row)].level;
}

int OutlineView::levelForItem(const OutlineItem& item) const { return levelForRow(rowForItem(item)); }

OutlineItem OutlineView::parentForItem(const OutlineItem& item) const {
    const int row = rowForItem(item);
    if (row < 0 || flat_) return nullptr;
    if (grouped_) {
        const auto [group, child] = locate(row);
        return child < 0 ? nullptr : groups_[group].item;
    }
    // A root's parentRow is -1, and itemAtRow(-1) answers the null item, so roots have no parent.
    return itemAtRow(rows_[static_cast<size_t>(row)].parentRow);
}

bool OutlineView::isExpandable(const OutlineItem& item) { return item && dataSource_ && dataSource_->isItemExpandable(*this, item); }

bool OutlineView::isItemExpanded(const OutlineItem& item) const { return item && expanded_.count(item.get()) != 0; }

// expanded_ holds the shared pointer, which keeps an expanded item alive while it is remembered.
// Recursive expansion asks for every child, but only expandable ones are stored. Recursive
// collapse descends only when the item itself was expanded.
void OutlineView::setExpanded(const OutlineItem& item, bool expanded, bool recursive) {
    if (!item || !dataSource_) return;
    if (expanded) {
        if (!dataSource_->isItemExpandable(*this, item)) return;
        expanded_[item.get()] = item;
        if (recursive) {
            const int count = dataSource_->numberOfChildren(*this, item);
            for (int i = 0; i < count; ++i) setExpanded(dataSource_->child(*this, i, item), true, true);
        }
        return;
    }
    if (recursive && expanded_.count(item.get())) {
        const int count = dataSource_->numberOfChildren(*this, item);
        for (int i = 0; i < count; ++i) setExpanded(dataSource_->child(*this, i, item), false, true);
    }
    expanded_.erase(item.get());
}

void OutlineView::expandItem(const OutlineItem& item, bool expandChildren) {
    if (!dataSource_) return;
    // The changes are made item by item, and structureChanged then reloads once, even when no item
    // changed.
    if (!item) {
        // The root: every top-level item.
        const int count = dataSource_->numberOfChildren(*this, nullptr);
        for (int i = 0; i < count; ++i) setExpanded(dataSource_->child(*this, i, nullptr), true, expandChildren);
    } else {
        setExpanded(item, true, expandChildren);
    }
    structureChanged();
}

void OutlineView::collapseItem(const OutlineItem& item, bool collapseChildren) {
    if (!dataSource_) return;
    if (!item) {
        const int count = dataSource_->numberOfChildren(*this, nullptr);
        for (int i = 0; i < count; ++i) setExpanded(dataSource_->child(*this, i, nullptr), false, collapseChildren);
    } else {
        setExpanded(item, false, collapseChildren);
    }
    structureChanged();
}

void OutlineView::structureChanged() {
    // Rows move; the selection follows its item.
    if (selectedRow() >= 0) selectedItem_ = itemAtRow(selectedRow());
    reloadData();
}

void OutlineView::reloadItem(const OutlineItem& item, bool reloadChildren) {
    // A null item or a request for the children reloads everything. Otherwise only the item's row
    // is redrawn, and only if the item has a row; finding it may index all rows.
    if (!item || reloadChildren) {
        structureChanged();
        return;
    }
    const int row = rowForItem(item);
    if (row >= 0) {
        reloadDataForRows({row});
    }
}

int OutlineView::modelRowCount() {
    const int selectedRow = this->selectedRow();
    // The item is read from the old layout before flatten clears it. With no row selected, the
    // item saved by structureChanged is used.
    const OutlineItem selected = selectedRow >= 0 ? itemAtRow(selectedRow) : selectedItem_;
    flatten();
    // The selection follows its item; where it stayed in place no row index is needed.
    int row = -1;
    // Checking the old row first avoids the full indexing that rowForItem can trigger. An item no
    // longer present gives -1, and the selection is restored to -1.
    if (selected) row = selectedRow >= 0 && rowItem(selectedRow) == selected ? selectedRow : rowForItem(selected);
    restoreSelection(row);
    selectedItem_ = nullptr;
    return rowCount();
}

int OutlineView::modelHeightOfRow(int row) {
    if (!delegate_) return rowHeight();
    // Asking for a height is no use of the row: flat rows are not kept for it, nor rows indexed.
    if (!flat_ && !grouped_) return delegate_->heightOfRowByItem(*this, rows_[static_cast<size_t>(row)].item);
    const auto found = flatItems_.find(row);
    return delegate_->heightOfRowByItem(*this, found != flatItems_.end() ? found->second : askLazyRow(row));
}

int OutlineView::modelUniformRowHeight() { return delegate_ ? delegate_->uniformHeightOfRows(*this) : rowHeight(); }

QWidget* OutlineView::modelView(int column, int row) {
    if (!delegate_) return nullptr;
    const OutlineItem& item = rowItem(row);
    // In a lazy mode a null item means the row fell past the end of a shrunk list, so no view is
    // asked for. In full mode null items are passed to the delegate.
    return item || !lazy() ? delegate_->viewFor(*this, tableColumnAt(column), item) : nullptr;
}

TableRowView* OutlineView::modelRowView(int row) {
    const OutlineItem& item = rowItem(row);
    return delegate_ && (item || !lazy()) ? delegate_->rowViewForItem(*this, item) : nullptr;
}

bool OutlineView::modelIsGroupRow(int row) {
    const OutlineItem& item = rowItem(row);
    return delegate_ && (item || !lazy()) && delegate_->isGroupItem(*this, item);
}

bool OutlineView::modelShouldSelect(int row) {
    const OutlineItem& item = rowItem(row);
    if (!item && lazy()) return false;  // gone from a data source that is yet to reload
    return !delegate_ || delegate_->shouldSelectItem(*this, item);
}

QRect OutlineView::frameOfOutlineCell(int row) const {
    const QRect r = RowListView::frameOfCell(0, row);
    if (r.isNull()) return {};
    // With level 2 and 16 pixels of indentation, the button's place starts 32 pixels into column 0
    // and is disclosureWidth_ wide.
    return {r.x() + levelForRow(row) * indentation_, r.y(), disclosureWidth_, r.height()};
}

QRect OutlineView::frameOfCell(int column, int row) const {
    QRect r = RowListView::frameOfCell(column, row);
    if (column != 0 || r.isNull()) return r;
    // Column 0's content starts after the indentation and the button's place: at level 1 this is
    // 16 + 16 = 32 pixels.
    const int inset = levelForRow(row) * indentation_ + disclosureWidth_;
    r.setLeft(r.left() + inset);
    return r;
}

std::vector<QWidget*> OutlineView::decorateRow(int row, TableRowView* rowView) {
    // Group-style rows, items that cannot be expanded, and items the delegate excludes get no
    // button.
    if (rowView->isGroupRowStyle()) return {};
    const OutlineItem item = itemAtRow(row);
    if (!isExpandable(item) || (delegate_ && !delegate_->shouldShowOutlineCellForItem(*this, item))) return {};
    auto* button = qobject_cast<DisclosureButton*>(makeView(DisclosureButtonKey, this));
    if (!button) return {};
    button->expanded = isItemExpanded(item);
    // A weak pointer, so the button does not keep the item alive; a click after the item is
    // released does nothing.
    const std::weak_ptr<void> weak = item;
    button->onClick = [this, weak] {
        const OutlineItem target = weak.lock();
        if (!target) return;
        if (isItemExpanded(target)) {
            collapseItem(target);
        } else {
            expandItem(target);
        }
    };
    button->setParent(rowView);
    // The outline cell's frame is in view coordinates; subtracting the row's top puts it in the
    // row view's own coordinates.
    button->setGeometry(frameOfOutlineCell(row).translated(0, -rectOfRow(row).y()));
    button->update();
    return {button};
}

}  // namespace kit
