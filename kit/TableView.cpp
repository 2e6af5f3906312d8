/*
 * Answers RowListView's model hooks from the non-owned data source and delegate, falling back to
 * the list's plain answers when either is null.
 */
#include "kit/TableView.h"

namespace kit {

int TableViewDelegate::heightOfRow(TableView& tableView, int /*row*/) { return tableView.rowHeight(); }

TableView::TableView(QWidget* parent) : RowListView(parent) {}

// With no data source the table has zero rows.
int TableView::modelRowCount() { return dataSource_ ? dataSource_->numberOfRows(*this) : 0; }

int TableView::modelHeightOfRow(int row) { return delegate_ ? delegate_->heightOfRow(*this, row) : rowHeight(); }

QWidget* TableView::modelView(int column, int row) {
    // Without a delegate no row gets a cell view.
    if (!delegate_) return nullptr;
    return delegate_->viewFor(*this, tableColumnAt(column), row);
}

TableRowView* TableView::modelRowView(int row) { return delegate_ ? delegate_->rowViewForRow(*this, row) : nullptr; }

bool TableView::modelIsGroupRow(int row) { return delegate_ && delegate_->isGroupRow(*this, row); }

// Without a delegate every row is selectable.
bool TableView::modelShouldSelect(int row) { return !delegate_ || delegate_->shouldSelectRow(*this, row); }

}  // namespace kit
