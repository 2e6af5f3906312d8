#pragma once

#include "kit/RowListView.h"

namespace kit {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView& tableView) = 0;
};

// Every callback has the list's plain answer as its default.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The cell for a row; `column` is null for the one cell of a group row. Usually
    // tableView.makeView(identifier, this) filled for the row.
    virtual QWidget* viewFor(TableView& tableView, const TableColumn* column, int row) = 0;
    virtual int heightOfRow(TableView& tableView, int row);
    virtual bool shouldSelectRow(TableView& /*tableView*/, int /*row*/) { return true; }
    // A row view of the delegate's own (the list takes it; a released one of the same kind that takes
    // its look may be used in its place), or null for the default one.
    virtual TableRowView* rowViewForRow(TableView& /*tableView*/, int /*row*/) { return nullptr; }
    virtual bool isGroupRow(TableView& /*tableView*/, int /*row*/) { return false; }
};

// A view-based table. The data source and delegate are not owned and must outlive their use.
class TableView : public RowListView {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    TableViewDelegate* delegate() const { return delegate_; }

protected:
    int modelRowCount() override;
    int modelHeightOfRow(int row) override;
    QWidget* modelView(int column, int row) override;
    TableRowView* modelRowView(int row) override;
    bool modelIsGroupRow(int row) override;
    bool modelShouldSelect(int row) override;

private:
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
};

}  // namespace kit
