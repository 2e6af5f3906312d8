#include "kit/OutlineView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kit {

const QString OutlineView::DisclosureButtonKey = QStringLiteral("kit.OutlineViewDisclosureButton");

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
        if (scaleProportionallyDown && (size.width() > width() || size.height() > height())) {
            size.scale(this->size(), Qt::KeepAspectRatio);
        }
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
    event->accept();
    if (event->button() == Qt::LeftButton && onClick) {
        auto click = onClick;  // the handler may reuse this button for another row
        click();
    }
}

OutlineView::OutlineView(QWidget* parent) : RowListView(parent) {
    registerCellFactory(DisclosureButtonKey, [] { return new DisclosureButton(); });
}

QWidget* OutlineView::makeView(const QString& identifier, const void* owner) { return RowListView::makeView(identifier, owner); }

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
    rowIndexValid_ = false;
    if (dataSource_) {
        appendChildren(nullptr, 0, -1);
    }
}

const std::unordered_map<const void*, int>& OutlineView::rowIndex() const {
    if (!rowIndexValid_) {
        rowIndex_.clear();
        rowIndex_.reserve(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i) {
            rowIndex_.emplace(rows_[i].item.get(), static_cast<int>(i));
        }
        rowIndexValid_ = true;
    }
    return rowIndex_;
}

OutlineItem OutlineView::itemAtRow(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].item : nullptr;
}

int OutlineView::rowForItem(const OutlineItem& item) const {
    if (!item) return -1;
    const auto& index = rowIndex();
    const auto found = index.find(item.get());
    return found == index.end() ? -1 : found->second;
}

int OutlineView::levelForRow(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].level : -1;
}

int OutlineView::levelForItem(const OutlineItem& item) const { return levelForRow(rowForItem(item)); }

OutlineItem OutlineView::parentForItem(const OutlineItem& item) const {
    const int row = rowForItem(item);
    return row < 0 ? nullptr : itemAtRow(rows_[static_cast<size_t>(row)].parentRow);
}

bool OutlineView::isExpandable(const OutlineItem& item) { return item && dataSource_ && dataSource_->isItemExpandable(*this, item); }

bool OutlineView::isItemExpanded(const OutlineItem& item) const { return item && expanded_.count(item.get()) != 0; }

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
    const OutlineItem selected = selectedRow() >= 0 ? itemAtRow(selectedRow()) : selectedItem_;
    flatten();
    restoreSelection(selected ? rowForItem(selected) : -1);
    selectedItem_ = nullptr;
    return static_cast<int>(rows_.size());
}

int OutlineView::modelHeightOfRow(int row) {
    return delegate_ ? delegate_->heightOfRowByItem(*this, rows_[static_cast<size_t>(row)].item) : rowHeight();
}

QWidget* OutlineView::modelView(int column, int row) {
    if (!delegate_) return nullptr;
    return delegate_->viewFor(*this, tableColumnAt(column), rows_[static_cast<size_t>(row)].item);
}

TableRowView* OutlineView::modelRowView(int row) {
    return delegate_ ? delegate_->rowViewForItem(*this, rows_[static_cast<size_t>(row)].item) : nullptr;
}

bool OutlineView::modelIsGroupRow(int row) {
    return delegate_ && delegate_->isGroupItem(*this, rows_[static_cast<size_t>(row)].item);
}

bool OutlineView::modelShouldSelect(int row) {
    return !delegate_ || delegate_->shouldSelectItem(*this, rows_[static_cast<size_t>(row)].item);
}

QRect OutlineView::frameOfOutlineCell(int row) const {
    const QRect r = RowListView::frameOfCell(0, row);
    if (r.isNull()) return {};
    return {r.x() + levelForRow(row) * indentation_, r.y(), disclosureWidth_, r.height()};
}

QRect OutlineView::frameOfCell(int column, int row) const {
    QRect r = RowListView::frameOfCell(column, row);
    if (column != 0 || r.isNull()) return r;
    const int inset = levelForRow(row) * indentation_ + disclosureWidth_;
    r.setLeft(r.left() + inset);
    return r;
}

std::vector<QWidget*> OutlineView::decorateRow(int row, TableRowView* rowView) {
    if (rowView->isGroupRowStyle()) return {};
    const OutlineItem item = itemAtRow(row);
    if (!isExpandable(item) || (delegate_ && !delegate_->shouldShowOutlineCellForItem(*this, item))) return {};
    auto* button = qobject_cast<DisclosureButton*>(makeView(DisclosureButtonKey, this));
    if (!button) return {};
    button->expanded = isItemExpanded(item);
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
    button->setGeometry(frameOfOutlineCell(row).translated(0, -rectOfRow(row).y()));
    button->update();
    return {button};
}

}  // namespace kit
