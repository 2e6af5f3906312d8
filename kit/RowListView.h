#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

#include <functional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/TableCellView.h"

namespace kit {

// What TableView and OutlineView share: rows of given heights in a scroll area, where only the rows
// inside the viewport have a row view and cell widgets. Cells are made through makeView() from
// factories registered by identifier (or the builder registry) and go back to a pool of their
// identifier when their row scrolls out; a cell handed out again is told awakeFromNib() again.
// The list keeps no check state and selects a row only when the subclass's model allows it.
// Main thread only.
class RowListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using CellFactory = std::function<QWidget*()>;

    explicit RowListView(QWidget* parent = nullptr);
    ~RowListView() override;

    void addTableColumn(const TableColumn& column);
    const std::vector<TableColumn>& tableColumns() const { return columns_; }
    int columnWithIdentifier(const QString& identifier) const;
    // The column at an index, or null (a group row's spanning cell asks with -1).
    const TableColumn* tableColumnAt(int column) const {
        return column >= 0 && column < static_cast<int>(columns_.size()) ? &columns_[static_cast<size_t>(column)] : nullptr;
    }

    // Cells of `identifier` come from `factory` (else from the builder registry's view of that name).
    void registerCellFactory(const QString& identifier, CellFactory factory);
    // A pooled cell of that identifier (awakened again) or a new one; null when nothing makes it.
    virtual QWidget* makeView(const QString& identifier, const void* owner);

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height) { rowHeight_ = height; }
    int numberOfRows() const { return rowCount_; }

    // Geometry in content coordinates (y from the top of the first row, unscrolled).
    QRect rectOfRow(int row) const;
    virtual QRect frameOfCell(int column, int row) const;
    int rowAtContentY(int y) const;
    // The row under a point of the viewport, or -1.
    int rowAtPoint(const QPoint& viewportPoint) const;
    // First visible row and number of visible rows.
    std::pair<int, int> visibleRows() const;

    // The cell of a row on screen; with makeIfNecessary false, null for a row that is not on screen.
    QWidget* view(int column, int row, bool makeIfNecessary);
    TableRowView* rowView(int row, bool makeIfNecessary);
    // The row (or column) of a cell or of any widget inside one; -1 when it is in no live row.
    int rowForView(const QWidget* view) const;
    int columnForView(const QWidget* view) const;

    void scrollRowToVisible(int row);

    // Reloads batched between begin and end run once, at the outermost end.
    void beginUpdates();
    void endUpdates();
    // Asks the model again for every row; cells of live rows go back to their pools.
    void reloadData();
    // Remakes the cells of these rows (when on screen).
    void reloadDataForRows(const std::vector<int>& rows);
    void noteHeightOfRowsChanged();

    int selectedRow() const { return selectedRow_; }
    bool isRowSelected(int row) const { return row >= 0 && row == selectedRow_; }
    // Selects when the model allows it; answers whether the row is selected afterwards.
    bool selectRow(int row);
    void deselectAll();
    int clickedRow() const { return clickedRow_; }
    int clickedColumn() const { return clickedColumn_; }
    std::function<void()> action;        // after a click on a row or the empty area
    std::function<void()> doubleAction;  // after a double click

    int liveCellCount() const;
    int pooledCellCount() const;
    int liveRowViewCount() const { return static_cast<int>(live_.size()); }

protected:
    virtual int modelRowCount() = 0;
    virtual int modelHeightOfRow(int row) = 0;
    // The one height of every row when the model knows they are all alike (rows are then placed by
    // arithmetic, with no per-row work at a reload), or 0 to ask modelHeightOfRow() row by row.
    virtual int modelUniformRowHeight() { return 0; }
    // The cell of a row and column; column -1 asks for the one cell spanning a group row.
    virtual QWidget* modelView(int column, int row) = 0;
    // A row view of the model's own, or null for the default one.
    virtual TableRowView* modelRowView(int row) = 0;
    virtual bool modelIsGroupRow(int row) = 0;
    virtual bool modelShouldSelect(int row) = 0;
    // Extra widgets of a live row (the outline's disclosure button); returned widgets are pooled
    // like cells when they carry an identifier from makeView().
    virtual std::vector<QWidget*> decorateRow(int /*row*/, TableRowView* /*rowView*/) { return {}; }
    // Asks the model for the number of rows and their heights again (live rows are kept).
    void rebuildGeometry();
    void dropLiveRows();
    // Puts the selection on `row` (or none for -1) without asking the model, after rows moved.
    void restoreSelection(int row) { selectedRow_ = row; }
    void layoutRows();
    int columnX(int column) const;
    int columnWidth(int column) const;

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct LiveRow {
        TableRowView* rowView = nullptr;
        std::vector<QWidget*> cells;  // by column; group rows hold one
        std::vector<QWidget*> extras;
    };

    void realizeRow(int row);
    // The row view for an arriving row: `fresh` (the model's, or null for a default one) or a
    // released row view of the same kind that took its look, in which case `fresh` is deleted.
    TableRowView* takeRowView(TableRowView* fresh);
    void discardRowView(TableRowView* rowView);
    void parkSpareRowViews();
    // Makes the visible rows live and releases the others; with `placeStaying` false, rows that
    // stay are taken to be where they belong already (the viewport was scrolled with them).
    void updateLiveRows(bool placeStaying);
    void unrealizeRow(int row, LiveRow& live);
    void recycle(QWidget* widget);
    void placeRow(int row, LiveRow& live);
    void updateScrollRange();
    bool updatesDeferred();
    int contentHeight() const { return uniformHeight_ > 0 ? rowCount_ * uniformHeight_ : offsets_.back(); }

    std::vector<TableColumn> columns_;
    std::unordered_map<QString, CellFactory> factories_;
    std::unordered_map<QString, std::vector<QWidget*>> pools_;
    std::unordered_map<const QWidget*, QString> identifiers_;  // cells made by makeView()
    // Released row views by kind (hidden), and those released in the current layout pass (still shown).
    std::unordered_map<std::type_index, std::vector<TableRowView*>> rowViewPools_;
    std::vector<TableRowView*> spareRowViews_;
    std::unordered_map<int, LiveRow> live_;
    int rowCount_ = 0;
    int uniformHeight_ = 0;        // when > 0, row r spans [r * uniformHeight_, (r + 1) * uniformHeight_)
    std::vector<int> offsets_{0};  // otherwise offsets_[r] = top of row r; back() = total height
    QWidget* parking_ = nullptr;   // hidden parent of pooled cells
    TableRowView* realizing_ = nullptr;
    int rowHeight_ = 46;
    int selectedRow_ = -1;
    int clickedRow_ = -1;
    int clickedColumn_ = -1;
    int updatesDepth_ = 0;
    bool reloadPending_ = false;
};

}  // namespace kit
