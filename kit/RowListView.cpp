/*
 * A scrolling list that keeps widgets only for the rows on screen and reuses them.
 * rebuildGeometry() stores either one uniform row height or a prefix-sum table offsets_, and
 * rectOfRow(), rowAtContentY() and visibleRows() all work from that. updateLiveRows() unrealizes
 * rows that left the visible range and realizes the ones that arrived. realizeRow() asks the model
 * for a row view and cells, and takeRowView() and makeView() swap in recycled ones. Released cells
 * go to per-identifier pools_, and row views go first to spareRowViews_, then at the end of each
 * pass to per-type rowViewPools_. beginUpdates()/endUpdates() hold reloadData() back until the
 * outermost endUpdates().
 */
#include "kit/RowListView.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "kit/Builder.h"

namespace kit {

RowListView::RowListView(QWidget* parent) : QAbstractScrollArea(parent) {
    // A hidden child of the viewport that keeps pooled cells alive and out of sight once their row
    // view is deleted.
    parking_ = new QWidget(viewport());
    parking_->setObjectName(QStringLiteral("kit.CellPool"));
    parking_->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
}

RowListView::~RowListView() = default;

void RowListView::addTableColumn(const TableColumn& column) {
    columns_.push_back(column);
    layoutRows();
}

int RowListView::columnWithIdentifier(const QString& identifier) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].identifier == identifier) return static_cast<int>(i);
    }
    return -1;
}

void RowListView::registerCellFactory(const QString& identifier, CellFactory factory) {
    factories_[identifier] = std::move(factory);
}

// A pooled cell with this identifier comes first, preferring one already inside realizing_ (the
// row view being filled) over the most recently pooled one. Only an empty pool leads to a new
// cell, from a registered factory or else from Builder. New cells are recorded in identifiers_,
// which is what makes recycle() pool them, and the destroyed connection erases the record when the
// widget dies.
QWidget* RowListView::makeView(const QString& identifier, const void* /*owner*/) {
    auto pool = pools_.find(identifier);
    if (pool != pools_.end() && !pool->second.empty()) {
        auto& cells = pool->second;
        // Prefer a cell parked in the row view being filled: it need not move.
        auto chosen = cells.end() - 1;
        if (realizing_) {
            const auto here = std::find_if(cells.begin(), cells.end(), [this](QWidget* w) { return w->parentWidget() == realizing_; });
            if (here != cells.end()) chosen = here;
        }
        QWidget* cell = *chosen;
        cells.erase(chosen);
        if (auto* awakable = dynamic_cast<Awakable*>(cell)) {
            awakable->awakeFromNib();
        }
        return cell;
    }
    QWidget* cell = nullptr;
    if (const auto factory = factories_.find(identifier); factory != factories_.end() && factory->second) {
        cell = factory->second();
        Builder::awakeTree(cell);
    } else {
        cell = Builder::shared().instantiateView(identifier);
    }
    if (cell) {
        identifiers_[cell] = identifier;
        if (auto* tableCell = qobject_cast<TableCellView*>(cell); tableCell && tableCell->identifier().isEmpty()) {
            tableCell->setIdentifier(identifier);
        }
        QObject::connect(cell, &QObject::destroyed, this, [this, cell] { identifiers_.erase(cell); });
    }
    return cell;
}

// With a uniform height the rectangle is computed from the row number. Otherwise offsets_ holds
// count+1 entries, where offsets_[row] is the row's top and offsets_[row+1] its end. A row out of
// range gives a null rectangle, which callers test with isNull().
QRect RowListView::rectOfRow(int row) const {
    if (row < 0 || row >= numberOfRows()) {
        return {};
    }
    if (uniformHeight_ > 0) {
        return {0, row * uniformHeight_, viewport()->width(), uniformHeight_};
    }
    return {0, offsets_[static_cast<size_t>(row)], viewport()->width(),
            offsets_[static_cast<size_t>(row) + 1] - offsets_[static_cast<size_t>(row)]};
}

// Hidden columns take no width, so x is the sum of the widths of the visible columns before
// `column`.
int RowListView::columnX(int column) const {
    int x = 0;
    for (int i = 0; i < column && i < static_cast<int>(columns_.size()); ++i) {
        if (!columns_[static_cast<size_t>(i)].hidden) x += columns_[static_cast<size_t>(i)].width;
    }
    return x;
}

int RowListView::columnWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(columns_.size()) || columns_[static_cast<size_t>(column)].hidden) {
        return 0;
    }
    // The last visible column takes the rest of the width.
    bool last = true;
    // The last visible column stretches to the viewport's edge but never narrows. With widths 100
    // and 80 in a 300-wide viewport, the second column gets max(80, 300-100) = 200.
    for (size_t i = static_cast<size_t>(column) + 1; i < columns_.size(); ++i) {
        if (!columns_[i].hidden) last = false;
    }
    const int width = columns_[static_cast<size_t>(column)].width;
    return last ? std::max(width, viewport()->width() - columnX(column)) : width;
}

QRect RowListView::frameOfCell(int column, int row) const {
    const QRect r = rectOfRow(row);
    if (r.isNull()) {
        return {};
    }
    if (column < 0) {
        return r;
    }
    return {columnX(column), r.y(), columnWidth(column), r.height()};
}

// upper_bound finds the first row top above y. With offsets {0,20,50,60} and y = 20 it lands on
// index 2, so the row is 1. A negative y or one past the content gives -1.
int RowListView::rowAtContentY(int y) const {
    if (y < 0 || numberOfRows() == 0 || y >= contentHeight()) {
        return -1;
    }
    if (uniformHeight_ > 0) {
        return y / uniformHeight_;
    }
    const auto it = std::upper_bound(offsets_.begin(), offsets_.end(), y);
    return static_cast<int>(it - offsets_.begin()) - 1;
}

int RowListView::rowAtPoint(const QPoint& viewportPoint) const {
    return rowAtContentY(viewportPoint.y() + verticalScrollBar()->value());
}

// Returns (first, count), with (0,0) when the scroll position lies in no row. If the viewport's
// last line lies past the content, the last row is used instead. With uniform height 20, scroll 30
// and viewport 50, the rows are 1 to 3, count 3.
std::pair<int, int> RowListView::visibleRows() const {
    const int top = verticalScrollBar()->value();
    const int first = rowAtContentY(top);
    if (first < 0) {
        return {0, 0};
    }
    int last = rowAtContentY(top + viewport()->height() - 1);
    if (last < 0) last = numberOfRows() - 1;
    return {first, last - first + 1};
}

// An off-screen row is realized only when makeIfNecessary is true. A group row has a single cell
// spanning the row, returned whatever column is asked for, and hidden columns hold nullptr.
QWidget* RowListView::view(int column, int row, bool makeIfNecessary) {
    auto found = live_.find(row);
    if (found == live_.end()) {
        if (!makeIfNecessary || row < 0 || row >= numberOfRows()) {
            return nullptr;
        }
        realizeRow(row);
        found = live_.find(row);
        if (found == live_.end()) return nullptr;
    }
    auto& cells = found->second.cells;
    if (found->second.rowView->isGroupRowStyle()) {
        return cells.empty() ? nullptr : cells.front();
    }
    if (column < 0 || column >= static_cast<int>(cells.size())) {
        return nullptr;
    }
    return cells[static_cast<size_t>(column)];
}

TableRowView* RowListView::rowView(int row, bool makeIfNecessary) {
    if (const auto found = live_.find(row); found != live_.end()) {
        return found->second.rowView;
    }
    if (!makeIfNecessary || row < 0 || row >= numberOfRows()) {
        return nullptr;
    }
    realizeRow(row);
    const auto found = live_.find(row);
    return found == live_.end() ? nullptr : found->second.rowView;
}

// Walks up to the first enclosing TableRowView and counts it only while it is still the live view
// of its row; spare and pooled row views carry -1 or a stale row. The walk stops at the viewport.
int RowListView::rowForView(const QWidget* view) const {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (const auto* rowView = qobject_cast<const TableRowView*>(w)) {
            const auto found = live_.find(rowView->row_);
            return found != live_.end() && found->second.rowView == rowView ? rowView->row_ : -1;
        }
        if (w == viewport()) break;
    }
    return -1;
}

// Walks up from `view` so that a widget nested inside a cell gives that cell's column.
int RowListView::columnForView(const QWidget* view) const {
    const int row = rowForView(view);
    if (row < 0) return -1;
    const auto& cells = live_.at(row).cells;
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const auto it = std::find(cells.begin(), cells.end(), w);
        if (it != cells.end()) return static_cast<int>(it - cells.begin());
    }
    return -1;
}

// Scrolls as little as possible, either up to the row's top or down so its inclusive bottom meets
// the viewport's bottom. A row spanning 100..119 in a 50-high viewport at 0 gives the value 70.
void RowListView::scrollRowToVisible(int row) {
    const QRect r = rectOfRow(row);
    if (r.isNull()) return;
    auto* bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    if (r.top() < top) {
        bar->setValue(r.top());
    } else if (r.bottom() >= top + height) {
        bar->setValue(r.bottom() + 1 - height);
    }
    layoutRows();
}

void RowListView::beginUpdates() { ++updatesDepth_; }

// Only the outermost endUpdates() reloads, and only if a reload was asked for in between.
// Unmatched calls are ignored because the depth never drops below zero.
void RowListView::endUpdates() {
    if (updatesDepth_ > 0 && --updatesDepth_ == 0 && reloadPending_) {
        reloadPending_ = false;
        reloadData();
    }
}

bool RowListView::updatesDeferred() {
    if (updatesDepth_ > 0) {
        reloadPending_ = true;
        return true;
    }
    return false;
}

// Every live row is released before the model is asked again, so their cells wait in the pools; a
// selection past the new row count is cleared.
void RowListView::reloadData() {
    if (updatesDeferred()) return;
    dropLiveRows();
    rebuildGeometry();
    if (selectedRow_ >= numberOfRows()) selectedRow_ = -1;
    layoutRows();
}

// Only live rows are dropped, and layoutRows() makes them again from the model because they are
// still visible. Rows off screen are built fresh when they scroll in anyway.
void RowListView::reloadDataForRows(const std::vector<int>& rows) {
    for (const int row : rows) {
        if (auto found = live_.find(row); found != live_.end()) {
            unrealizeRow(row, found->second);
            live_.erase(found);
        }
    }
    layoutRows();
}

// Live rows are placed on the new geometry first, because layoutRows() may keep them.
void RowListView::noteHeightOfRowsChanged() {
    rebuildGeometry();
    for (auto& [row, live] : live_) placeRow(row, live);
    layoutRows();
}

// A negative row count counts as 0. Each variable row is at least 1 pixel high so offsets_
// strictly rise, which rowAtContentY() needs: heights 20, 0, 30 give {0,20,21,51}.
void RowListView::rebuildGeometry() {
    const int count = std::max(0, modelRowCount());
    rowCount_ = count;
    if (const int uniform = modelUniformRowHeight(); uniform > 0) {
        uniformHeight_ = uniform;
        offsets_.assign(1, 0);
        offsets_.shrink_to_fit();
        updateScrollRange();
        return;
    }
    uniformHeight_ = 0;
    offsets_.assign(static_cast<size_t>(count) + 1, 0);
    int y = 0;
    for (int row = 0; row < count; ++row) {
        offsets_[static_cast<size_t>(row)] = y;
        y += std::max(1, modelHeightOfRow(row));
    }
    offsets_[static_cast<size_t>(count)] = y;
    updateScrollRange();
}

void RowListView::updateScrollRange() {
    auto* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

// A refused row (out of range or vetoed by the model) leaves the selection as it is and returns
// whether that row is already selected. Only row views already live are updated; realizeRow() sets
// the state on rows made later.
bool RowListView::selectRow(int row) {
    if (row < 0 || row >= numberOfRows() || !modelShouldSelect(row)) {
        return isRowSelected(row);
    }
    if (auto* old = rowView(selectedRow_, false)) old->setSelected(false);
    selectedRow_ = row;
    if (auto* now = rowView(row, false)) now->setSelected(true);
    return true;
}

void RowListView::deselectAll() {
    if (auto* old = rowView(selectedRow_, false)) old->setSelected(false);
    selectedRow_ = -1;
}

int RowListView::liveCellCount() const {
    int count = 0;
    for (const auto& [row, live] : live_) {
        count += static_cast<int>(std::count_if(live.cells.begin(), live.cells.end(), [](QWidget* w) { return w != nullptr; }));
    }
    return count;
}

int RowListView::pooledCellCount() const {
    int count = 0;
    for (const auto& [identifier, cells] : pools_) count += static_cast<int>(cells.size());
    return count;
}

// Pooled cells are not hidden here: they stay in their row view, which is either reused in this
// pass or hidden by parkSpareRowViews().
void RowListView::recycle(QWidget* widget) {
    if (!widget) return;
    const auto found = identifiers_.find(widget);
    if (found == identifiers_.end()) {
        // Not made by makeView(): the model made it for this row only.
        widget->hide();
        widget->deleteLater();
        return;
    }
    pools_[found->second].push_back(widget);
}

// row_ = -1 makes rowForView() ignore this row view from now on.
void RowListView::unrealizeRow(int /*row*/, LiveRow& live) {
    for (QWidget* cell : live.cells) recycle(cell);
    for (QWidget* extra : live.extras) recycle(extra);
    // Kept on screen for a row arriving in the same layout pass; parkSpareRowViews() hides the rest.
    live.rowView->row_ = -1;
    spareRowViews_.push_back(live.rowView);
}

// Runs at the end of every pass. Before pooling, each row view is hidden and its selection and
// group style are reset. A type's pool grows only while it holds no more row views than there are
// live rows, and the extras are deleted.
void RowListView::parkSpareRowViews() {
    for (TableRowView* rowView : spareRowViews_) {
        auto& pool = rowViewPools_[typeid(*rowView)];
        // A kind that never stands in would pile up: keep no more than a screenful.
        if (pool.size() > live_.size()) {
            discardRowView(rowView);
            continue;
        }
        rowView->hide();
        rowView->setSelected(false);
        rowView->setGroupRowStyle(false);
        pool.push_back(rowView);
    }
    spareRowViews_.clear();
}

// Deleting the row view would delete its children, so pooled cells are first moved to parking_ and
// the pool keeps valid pointers.
void RowListView::discardRowView(TableRowView* rowView) {
    // Pooled cells parked in it live on in the pool.
    for (QObject* child : rowView->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && identifiers_.count(widget)) {
            widget->hide();
            widget->setParent(parking_);
        }
    }
    rowView->hide();
    rowView->deleteLater();
}

void RowListView::dropLiveRows() {
    for (auto& [row, live] : live_) unrealizeRow(row, live);
    live_.clear();
}

// A row view the model returns from the viewport is used as it is and removed from the spares and
// the pool, so it is not handed out twice. Otherwise a spare of the same dynamic type that accepts
// takeLookOf(fresh) is tried first, since it is still on screen, then the newest pooled one; the
// winner replaces fresh, which is deleted. With no candidate, fresh is used, or a plain
// TableRowView when the model gave none.
TableRowView* RowListView::takeRowView(TableRowView* fresh) {
    if (fresh && fresh->parentWidget() == viewport()) {
        // One of the list's own handed back by the model: it is used as it is.
        for (auto* from : {&spareRowViews_, &rowViewPools_[typeid(*fresh)]}) {
            from->erase(std::remove(from->begin(), from->end(), fresh), from->end());
        }
        return fresh;
    }
    // A row view that just lost its row is still shown where it was: taking it first means a
    // scroll hides and shows nothing. One of the model's kind stands in for the model's fresh one.
    const std::type_index kind = fresh ? std::type_index(typeid(*fresh)) : std::type_index(typeid(TableRowView));
    const auto standsIn = [&](TableRowView* candidate) {
        return std::type_index(typeid(*candidate)) == kind && (!fresh || candidate->takeLookOf(*fresh));
    };
    TableRowView* taken = nullptr;
    if (const auto spare = std::find_if(spareRowViews_.begin(), spareRowViews_.end(), standsIn); spare != spareRowViews_.end()) {
        taken = *spare;
        spareRowViews_.erase(spare);
    } else if (auto& pool = rowViewPools_[kind]; !pool.empty() && standsIn(pool.back())) {
        taken = pool.back();
        pool.pop_back();
    }
    if (!taken) return fresh ? fresh : new TableRowView();
    delete fresh;
    return taken;
}

void RowListView::realizeRow(int row) {
    LiveRow live;
    live.rowView = takeRowView(modelRowView(row));
    TableRowView* rv = live.rowView;
    if (rv->parentWidget() != viewport()) rv->setParent(viewport());
    rv->row_ = row;
    const bool group = modelIsGroupRow(row);
    if (rv->isGroupRowStyle() != group) {
        rv->setGroupRowStyle(group);
        rv->update();
    }
    rv->setSelected(row == selectedRow_);
    // realizing_ is set only while the model supplies views, so that makeView() can prefer cells
    // already inside this row view.
    realizing_ = rv;
    if (group) {
        live.cells.push_back(modelView(-1, row));
    } else {
        // With no columns, column 0 is still asked for. Hidden columns get nullptr so that cell
        // indices match columns_.
        const int columns = std::max<int>(1, static_cast<int>(columns_.size()));
        live.cells.reserve(static_cast<size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            const bool hidden = column < static_cast<int>(columns_.size()) && columns_[static_cast<size_t>(column)].hidden;
            live.cells.push_back(hidden ? nullptr : modelView(column, row));
        }
    }
    live.extras = decorateRow(row, rv);
    realizing_ = nullptr;
    // Pooled cells parked in this reused row view that the row did not take stay out of sight.
    for (QObject* child : rv->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isHidden() || !identifiers_.count(widget)) continue;
        const bool used = std::find(live.cells.begin(), live.cells.end(), widget) != live.cells.end() ||
                          std::find(live.extras.begin(), live.extras.end(), widget) != live.extras.end();
        if (!used) widget->hide();
    }
    // The row is stored before placeRow() so that the placing works on the stored copy.
    auto& stored = live_[row] = std::move(live);
    placeRow(row, stored);
    if (rv->isHidden()) rv->show();
}

// Row views sit in viewport coordinates (content y minus the scroll value), while cells sit
// relative to their row view, hence the shift by -r.y(). Geometry is set only when it changes.
void RowListView::placeRow(int row, LiveRow& live) {
    const QRect r = rectOfRow(row);
    TableRowView* rv = live.rowView;
    const QRect rowFrame(0, r.y() - verticalScrollBar()->value(), viewport()->width(), r.height());
    if (rv->geometry() != rowFrame) rv->setGeometry(rowFrame);
    const bool group = rv->isGroupRowStyle();
    for (size_t column = 0; column < live.cells.size(); ++column) {
        QWidget* cell = live.cells[column];
        if (!cell) continue;
        if (cell->parentWidget() != rv) cell->setParent(rv);
        const QRect frame = frameOfCell(group ? -1 : static_cast<int>(column), row).translated(0, -r.y());
        if (cell->geometry() != frame) cell->setGeometry(frame);
        if (cell->isHidden()) cell->show();
    }
    for (QWidget* extra : live.extras) {
        if (!extra) continue;
        if (extra->parentWidget() != rv) extra->setParent(rv);
        if (extra->isHidden()) extra->show();
    }
}

void RowListView::layoutRows() { updateLiveRows(true); }

// placeStaying is false after viewport()->scroll() has already moved the staying row views. The
// early return still flushes spare row views, and a count of 0 releases every live row.
void RowListView::updateLiveRows(bool placeStaying) {
    if (!isVisible() && live_.empty() && numberOfRows() == 0) {
        parkSpareRowViews();
        return;
    }
    const auto [first, count] = visibleRows();
    const int last = first + count - 1;
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->first < first || it->first > last || count == 0) {
            unrealizeRow(it->first, it->second);
            it = live_.erase(it);
        } else {
            if (placeStaying) placeRow(it->first, it->second);
            ++it;
        }
    }
    for (int row = first; row <= last && count > 0; ++row) {
        if (!live_.count(row)) realizeRow(row);
    }
    parkSpareRowViews();
}

void RowListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

// QWidget::scroll moves the child widgets along with the pixels, so staying rows need no placing.
// A jump of a full viewport or more, a horizontal scroll or a hidden viewport lays out every row
// again and repaints.
void RowListView::scrollContentsBy(int dx, int dy) {
    if (dx == 0 && dy != 0 && std::abs(dy) < viewport()->height() && viewport()->isVisible()) {
        // Moves every row view at once and keeps the pixels that stay on screen; only rows that
        // arrive are made and placed.
        viewport()->scroll(0, dy);
        updateLiveRows(false);
        return;
    }
    layoutRows();
    viewport()->update();
}

// The clicked row and column are recorded for any button. The column is the last one whose x range
// holds the click, and a hidden column's zero width never matches. Only the left button selects,
// and it runs the action even when the click hits no row.
void RowListView::mousePressEvent(QMouseEvent* event) {
    clickedRow_ = rowAtPoint(event->position().toPoint());
    clickedColumn_ = -1;
    if (clickedRow_ >= 0) {
        for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
            const QRect frame = frameOfCell(column, clickedRow_);
            if (event->position().x() >= frame.left() && event->position().x() <= frame.right()) clickedColumn_ = column;
        }
    }
    if (event->button() == Qt::LeftButton) {
        if (clickedRow_ >= 0) selectRow(clickedRow_);
        if (action) action();
    }
    event->accept();
}

// clickedColumn_ is not updated and keeps the value from the press before.
void RowListView::mouseDoubleClickEvent(QMouseEvent* event) {
    clickedRow_ = rowAtPoint(event->position().toPoint());
    if (doubleAction) doubleAction();
    event->accept();
}

}  // namespace kit
