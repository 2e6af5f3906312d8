/*
 * Lays out a uniform grid of items in a scroll area and keeps live item controllers only for cells
 * that meet the viewport, parking the rest in pools keyed by identifier. reloadData asks the data
 * source for the count, takes the cell size from the delegate's item 0, drops stale selected
 * indexes, then updateGeometry sets the scroll range and layoutItems recycles items that left the
 * viewport and asks the data source for newly visible ones. Scrolling and resizing run layoutItems
 * again. Selection is kept as indexes in selection_, apart from the items, so it is reapplied when
 * a recycled item is handed out for a selected index.
 */
#include "kit/CollectionView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace kit {

CollectionViewItem::CollectionViewItem(QObject* parent) : ViewController(parent) {}

QSize CollectionViewDelegate::sizeForItem(CollectionView& collectionView, int /*index*/) { return collectionView.itemSize(); }

CollectionView::CollectionView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
}

CollectionView::~CollectionView() {
    // Items are controllers parented to the grid; their views live in the viewport and go with it.
    for (auto& [index, item] : live_) item->setParent(this);
}

void CollectionView::registerItem(const QString& identifier, ItemFactory factory) { factories_[identifier] = std::move(factory); }

// The last pooled item of that identifier is reused, with awakeFromNib called again, before
// anything new is made; a registered non-empty factory wins over the builder, and null comes back
// when neither yields an item.
CollectionViewItem* CollectionView::makeItem(const QString& identifier, int /*index*/) {
    auto& pool = pools_[identifier];
    if (!pool.empty()) {
        CollectionViewItem* item = pool.back();
        pool.pop_back();
        item->awakeFromNib();
        return item;
    }
    CollectionViewItem* item = nullptr;
    if (const auto factory = factories_.find(identifier); factory != factories_.end() && factory->second) {
        item = factory->second();
    } else {
        // The cast gives null when the builder's controller is not a CollectionViewItem, and
        // makeItem then returns null.
        item = dynamic_cast<CollectionViewItem*>(Builder::shared().instantiateController(identifier));
    }
    if (!item) return nullptr;
    item->identifier_ = identifier;
    // A new item with no parent is parented to the grid, so it is deleted with it.
    if (!item->parent()) item->setParent(this);
    Builder::awakeTree(item->view());
    item->awakeFromNib();
    return item;
}

// cachedCell_ stays invalid until the first reloadData, so itemSize_ serves until then.
QSize CollectionView::cellSize() const { return cachedCell_.isValid() ? cachedCell_ : itemSize_; }

int CollectionView::columns() const {
    const QSize cell = cellSize();
    const int available = viewport()->width() - inset_.left() - inset_.right();
    // One spacing is added to the available width because the last column needs no trailing gap:
    // viewport 500, no insets, cell 150, spacing 10 gives (500 + 10) / 160 = 3 columns. There is
    // at least one column even when the viewport is too narrow.
    return std::max(1, (available + interitem_) / std::max(1, cell.width() + interitem_));
}

QRect CollectionView::frameForItem(int index) const {
    // An out-of-range index gives a null rectangle, which scrollToItem checks for.
    if (index < 0 || index >= count_) return {};
    const QSize cell = cellSize();
    const int perRow = columns();
    const int row = index / perRow;
    const int column = index % perRow;
    return {inset_.left() + column * (cell.width() + interitem_), inset_.top() + row * (cell.height() + lineSpacing_),
            cell.width(), cell.height()};
}

int CollectionView::indexAtPoint(const QPoint& viewportPoint) const {
    // The viewport point is turned into content coordinates by adding the scroll offset.
    const QPoint p = viewportPoint + QPoint(0, verticalScrollBar()->value());
    const QSize cell = cellSize();
    const int perRow = columns();
    const int column = (p.x() - inset_.left()) / std::max(1, cell.width() + interitem_);
    const int row = (p.y() - inset_.top()) / std::max(1, cell.height() + lineSpacing_);
    // Points left of or above the inset are rejected here because integer division would truncate
    // them to column or row 0. Points in the gaps fail the final contains: cell 150, spacing 10, x
    // = 155 gives column 0, but that frame spans 0 to 149, so the answer is -1.
    if (p.x() < inset_.left() || p.y() < inset_.top() || column >= perRow) return -1;
    const int index = row * perRow + column;
    return frameForItem(index).contains(p) ? index : -1;
}

CollectionViewItem* CollectionView::itemAtIndex(int index) const {
    const auto found = live_.find(index);
    return found == live_.end() ? nullptr : found->second;
}

// Linear search over live items only; a pooled or unknown item gives -1.
int CollectionView::indexForItem(const CollectionViewItem* item) const {
    for (const auto& [index, live] : live_) {
        if (live == item) return index;
    }
    return -1;
}

// A recycled item is hidden and deselected before it is pooled, so makeItem hands it out clean.
void CollectionView::recycle(CollectionViewItem* item) {
    if (!item) return;
    if (item->isViewLoaded()) item->view()->hide();
    item->setSelected(false);
    pools_[item->identifier_].push_back(item);
}

int CollectionView::pooledItemCount() const {
    int count = 0;
    for (const auto& [identifier, items] : pools_) count += static_cast<int>(items.size());
    return count;
}

void CollectionView::updateGeometry() {
    const QSize cell = cellSize();
    const int perRow = columns();
    // Ceiling division: 7 items at 3 per row make 3 rows.
    const int rows = count_ == 0 ? 0 : (count_ + perRow - 1) / perRow;
    // No trailing line spacing: 3 rows of 150 with spacing 10 and no insets make 470, and the
    // scroll range is that minus the viewport height, never below 0.
    const int height = rows == 0 ? 0 : inset_.top() + rows * cell.height() + (rows - 1) * lineSpacing_ + inset_.bottom();
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void CollectionView::layoutItems() {
    const int top = verticalScrollBar()->value();
    const QRect visible(0, top, viewport()->width(), viewport()->height());
    const QSize cell = cellSize();
    const int perRow = columns();
    const int rowPitch = std::max(1, cell.height() + lineSpacing_);
    // First and last rows that meet the viewport; rowPitch is at least 1 so the division cannot be
    // by zero.
    const int firstRow = std::max(0, (top - inset_.top()) / rowPitch);
    const int lastRow = std::max(0, (top + viewport()->height() - inset_.top()) / rowPitch);
    const int first = std::min(count_, firstRow * perRow);
    // With no items, last is -1 and the creation loop below never runs.
    const int last = std::min(count_ - 1, (lastRow + 1) * perRow - 1);

    // Live items outside the index range or off the visible rectangle go back to the pool; erase
    // returns the next iterator.
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->first < first || it->first > last || !frameForItem(it->first).intersects(visible)) {
            recycle(it->second);
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    // Nothing is created without a data source, and a null item from it leaves that cell empty.
    for (int index = first; index <= last && dataSource_; ++index) {
        const QRect frame = frameForItem(index);
        if (!frame.intersects(visible)) continue;
        CollectionViewItem* item = itemAtIndex(index);
        if (!item) {
            item = dataSource_->item(*this, index);
            if (!item) continue;
            live_[index] = item;
            // recycle cleared the selected flag, so it is set again from selection_.
            item->setSelected(selection_.count(index) != 0);
        }
        QWidget* view = item->view();
        // Views are moved into the viewport if needed and placed in viewport coordinates by
        // subtracting the scroll offset.
        if (view->parentWidget() != viewport()) view->setParent(viewport());
        view->setGeometry(frame.translated(0, -top));
        view->show();
    }
}

void CollectionView::reloadData() {
    for (auto& [index, item] : live_) recycle(item);
    live_.clear();
    count_ = dataSource_ ? std::max(0, dataSource_->numberOfItems(*this)) : 0;
    // Only item 0's size is asked for; an empty grid keeps itemSize_.
    cachedCell_ = delegate_ && count_ > 0 ? delegate_->sizeForItem(*this, 0) : itemSize_;
    // Selected indexes at or past the new count are dropped.
    for (auto it = selection_.begin(); it != selection_.end();) {
        it = *it >= count_ ? selection_.erase(it) : std::next(it);
    }
    updateGeometry();
    layoutItems();
}

// Recycling the live items makes layoutItems ask the data source again for them; indexes that are
// not live are ignored.
void CollectionView::reloadItems(const std::vector<int>& indexes) {
    for (const int index : indexes) {
        if (auto found = live_.find(index); found != live_.end()) {
            recycle(found->second);
            live_.erase(found);
        }
    }
    layoutItems();
}

void CollectionView::scrollToItem(int index) {
    const QRect frame = frameForItem(index);
    if (frame.isNull()) return;
    auto* bar = verticalScrollBar();
    // Scrolls only as far as needed, either to the item's top or until its bottom is showing;
    // QRect::bottom is top + height − 1, hence the + 1.
    if (frame.top() < bar->value()) {
        bar->setValue(frame.top());
    } else if (frame.bottom() >= bar->value() + viewport()->height()) {
        bar->setValue(frame.bottom() + 1 - viewport()->height());
    }
    layoutItems();
}

void CollectionView::selectItem(int index) {
    if (!selectable_ || index < 0 || index >= count_) return;
    if (delegate_ && !delegate_->shouldSelectItem(*this, index)) return;
    // In single selection the previous selection is cleared first; the delegate can veto before
    // that, and didSelectItem runs even when the index was already selected.
    if (!allowsMultipleSelection_) deselectAll();
    selection_.insert(index);
    if (auto* item = itemAtIndex(index)) item->setSelected(true);
    if (delegate_) delegate_->didSelectItem(*this, index);
}

void CollectionView::deselectAll() {
    for (const int index : selection_) {
        if (auto* item = itemAtIndex(index)) item->setSelected(false);
    }
    selection_.clear();
}

QMenu* CollectionView::menuForEvent(QContextMenuEvent* /*event*/) { return menu_; }

void CollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateGeometry();
    layoutItems();
}

void CollectionView::scrollContentsBy(int /*dx*/, int /*dy*/) { layoutItems(); }

void CollectionView::mousePressEvent(QMouseEvent* event) {
    const int index = indexAtPoint(event->position().toPoint());
    // Only the left button selects, or clears on empty space when empty selection is allowed; a
    // press with any button on an item still reaches its mouseDown.
    if (event->button() == Qt::LeftButton) {
        if (index >= 0) {
            selectItem(index);
        } else if (allowsEmptySelection_) {
            deselectAll();
        }
    }
    if (index >= 0) {
        if (auto* item = itemAtIndex(index)) item->mouseDown(event);
    }
    event->accept();
}

void CollectionView::contextMenuEvent(QContextMenuEvent* event) {
    // menu_ is a QPointer, so a deleted menu reads as null and nothing pops up.
    if (QMenu* menu = menuForEvent(event)) {
        menu->popup(event->globalPos());
    }
    event->accept();
}

}  // namespace kit
