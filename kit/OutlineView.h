#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "kit/Image.h"
#include "kit/RowListView.h"

namespace kit {

class OutlineView;

// An outline row's model object. Rows are identified by the object (its address), never by value;
// the null item is the root.
using OutlineItem = std::shared_ptr<void>;

class OutlineViewDataSource {
public:
    virtual ~OutlineViewDataSource() = default;
    virtual int numberOfChildren(OutlineView& outlineView, const OutlineItem& item) = 0;
    virtual OutlineItem child(OutlineView& outlineView, int index, const OutlineItem& item) = 0;
    virtual bool isItemExpandable(OutlineView& outlineView, const OutlineItem& item) = 0;
    // True when no child of `item` has children of its own: an expanded item's children can then be
    // placed by arithmetic and asked for when used, whatever else is remembered as expanded.
    virtual bool childrenAreLeaves(OutlineView& /*outlineView*/, const OutlineItem& /*item*/) { return false; }
};

class OutlineViewDelegate {
public:
    virtual ~OutlineViewDelegate() = default;
    // `column` is null for the one cell of a group row.
    virtual QWidget* viewFor(OutlineView& outlineView, const TableColumn* column, const OutlineItem& item) = 0;
    virtual int heightOfRowByItem(OutlineView& outlineView, const OutlineItem& item);
    // The one height of every row, when they are all alike: the outline then lays rows out by
    // arithmetic and does not ask heightOfRowByItem. 0 (the default) asks row by row.
    virtual int uniformHeightOfRows(OutlineView& /*outlineView*/) { return 0; }
    virtual bool shouldSelectItem(OutlineView& /*outlineView*/, const OutlineItem& /*item*/) { return true; }
    // As TableViewDelegate::rowViewForRow.
    virtual TableRowView* rowViewForItem(OutlineView& /*outlineView*/, const OutlineItem& /*item*/) { return nullptr; }
    virtual bool isGroupItem(OutlineView& /*outlineView*/, const OutlineItem& /*item*/) { return false; }
    virtual bool shouldShowOutlineCellForItem(OutlineView& /*outlineView*/, const OutlineItem& /*item*/) { return true; }
};

// The button that expands and collapses an outline row: draws `image` collapsed and
// `alternateImage` expanded (a triangle when the image is null), scaled down to fit.
class DisclosureButton : public QWidget {
    Q_OBJECT
public:
    explicit DisclosureButton(QWidget* parent = nullptr);
    Image image;
    Image alternateImage;
    bool expanded = false;
    bool scaleProportionallyDown = true;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// A view-based outline: the tree the data source describes, flattened into rows for the expanded items.
// Column 0 is the outline column: its cells are indented by level and leave room for the disclosure
// button. Expansion is remembered by item identity across reloads.
// While no item is expanded the rows are the root's children and a reload asks only for their number:
// a row's item is asked for when the row is first used (shown, selected, looked up) and then kept until
// the next reload, as every item is kept when the tree is flattened. While only top-level items are
// expanded (or the data source says their children are leaves) a reload asks for the top-level items
// and the number of each expanded one's children; the children are asked for when used. An item asked
// for past the end of a list that shrank before its reload answers null.
class OutlineView : public RowListView {
    Q_OBJECT
public:
    static const QString DisclosureButtonKey;

    explicit OutlineView(QWidget* parent = nullptr);

    void setDataSource(OutlineViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(OutlineViewDelegate* delegate) { delegate_ = delegate; }

    OutlineItem itemAtRow(int row) const;
    int rowForItem(const OutlineItem& item) const;
    int levelForRow(int row) const;
    int levelForItem(const OutlineItem& item) const;
    OutlineItem parentForItem(const OutlineItem& item) const;

    bool isExpandable(const OutlineItem& item);
    bool isItemExpanded(const OutlineItem& item) const;
    // Expands an expandable item (with `expandChildren`, its expandable descendants too).
    void expandItem(const OutlineItem& item, bool expandChildren = false);
    void collapseItem(const OutlineItem& item, bool collapseChildren = false);

    // Asks again for the item's row (and, with `reloadChildren`, its whole subtree).
    void reloadItem(const OutlineItem& item, bool reloadChildren = false);

    int indentationPerLevel() const { return indentation_; }
    void setIndentationPerLevel(int indentation) { indentation_ = indentation; }
    // Width of the disclosure button's place before the cells of column 0.
    int disclosureWidth() const { return disclosureWidth_; }

    QRect frameOfCell(int column, int row) const override;
    QRect frameOfOutlineCell(int row) const;
    QWidget* makeView(const QString& identifier, const void* owner) override;

protected:
    int modelRowCount() override;
    int modelHeightOfRow(int row) override;
    int modelUniformRowHeight() override;
    QWidget* modelView(int column, int row) override;
    TableRowView* modelRowView(int row) override;
    bool modelIsGroupRow(int row) override;
    bool modelShouldSelect(int row) override;
    std::vector<QWidget*> decorateRow(int row, TableRowView* rowView) override;

private:
    struct Row {
        OutlineItem item;
        int level;
        int parentRow;
    };
    // A top-level item and, when it is expanded, the number of its children in the rows after it.
    struct Group {
        OutlineItem item;
        int row;
        int children;
    };
    void flatten();
    void appendChildren(const OutlineItem& parent, int level, int parentRow);
    // Groups when every expanded item shown is a top-level one whose children have none; else rows_.
    void groupOrFlatten();
    // A grouped row's group and its child index there (-1: the group's own row).
    std::pair<size_t, int> locate(int row) const;
    void setExpanded(const OutlineItem& item, bool expanded, bool recursive);
    void structureChanged();
    int rowCount() const { return flat_ ? flatCount_ : grouped_ ? groupedCount_ : static_cast<int>(rows_.size()); }
    // Rows whose items are asked for when used (flat or grouped), not held in rows_.
    bool lazy() const { return flat_ || grouped_; }
    // The item of a row, asked for (flat rows) and noted in the row index when first used.
    const OutlineItem& rowItem(int row) const;
    // A flat row's item from the data source (`count`: its number of root children, when known).
    OutlineItem askFlatRow(int row, int count = -1) const;
    // A flat or grouped row's item from the data source, not kept.
    OutlineItem askLazyRow(int row) const;
    // Every row in the row index (flat rows are all asked for and become ordinary rows).
    void indexAllRows() const;

    OutlineViewDataSource* dataSource_ = nullptr;
    OutlineViewDelegate* delegate_ = nullptr;
    std::vector<Row> rows_;  // when some item below the top level is expanded
    bool flat_ = false;      // else the rows are the root's children, asked for one by one
    int flatCount_ = 0;
    bool grouped_ = false;   // or the top-level items with their children, asked for one by one
    std::vector<Group> groups_;
    int groupedCount_ = 0;
    mutable std::unordered_map<int, OutlineItem> flatItems_;  // flat or grouped rows asked for
    std::unordered_map<const void*, OutlineItem> expanded_;
    // Item to row for the rows used since the reload; every row once rowIndexComplete_.
    mutable std::unordered_map<const void*, int> rowIndex_;
    mutable bool rowIndexComplete_ = false;
    OutlineItem selectedItem_;
    int indentation_ = 16;
    int disclosureWidth_ = 16;
};

}  // namespace kit
