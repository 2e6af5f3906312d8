#include "kit/TableView.h"

namespace kit {

int TableViewDelegate::heightOfRow(TableView& tableView, int /*row*/) { return tableView.rowHeight(); }

TableView::TableView(QWidget* parent) : RowListView(parent) {}

int TableView::modelRowCount() { return dataSource_ ? dataSource_->numberOfRows(*this) : 0; }

int TableView::modelHeightOfRow(int row) { return delegate_ ? delegate_->heightOfRow(*this, row) : rowHeight(); }

QWidget* TableView::modelView(int column, int row) {
    if (!delegate_) return nullptr;
    const TableColumn* tableColumn =
        column >= 0 && column < static_cast<int>(tableColumns().size()) ? &tableColumns()[static_cast<size_t>(column)] : nullptr;
    return delegate_->viewFor(*this, tableColumn, row);
}

TableRowView* TableView::modelRowView(int row) { return delegate_ ? delegate_->rowViewForRow(*this, row) : nullptr; }

bool TableView::modelIsGroupRow(int row) { return delegate_ && delegate_->isGroupRow(*this, row); }

bool TableView::modelShouldSelect(int row) { return !delegate_ || delegate_->shouldSelectRow(*this, row); }

}  // namespace kit
