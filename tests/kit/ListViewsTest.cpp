/*
 * Tests virtualised table and outline views, both fed by fixtures that act as data source and
 * delegate and hand out CountingCell cells from a "Cell" factory. The table tests cover which rows
 * get cells, cell reuse and awakening, per-row heights, hit testing, selection rules, batched
 * reloads, scroll placement and delegate-made row views. The outline tests build trees of shared
 * Node pointers that serve as outline items, compared by identity, and check expansion,
 * row-to-item mapping, levels and parents, and that huge trees are asked only for the rows
 * actually used. CountingCell::made, reset by each fixture, bounds how many cells were ever built.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "kit/OutlineView.h"
#include "kit/TableView.h"

namespace {

// A cell that counts how often it was awakened and says which row it shows.
class CountingCell : public kit::TableCellView {
public:
    // Builds a label and a 10x10 button at the cell's top-left, which the default click point (5,
    // 5) hits; counting in the constructor tallies every cell ever built.
    CountingCell() {
        label = new QLabel(this);
        check = new QPushButton(this);
        check->setGeometry(0, 0, 10, 10);
        ++made;
    }
    void awakeFromNib() override { ++awakened; }
    QLabel* label;
    QPushButton* check;
    int awakened = 0;
    static inline int made = 0;
};

// Serves count rows, records each row it was asked to fill in asked, and lets tests change heights
// and selectability between reloads.
struct Rows : kit::TableViewDataSource, kit::TableViewDelegate {
    int count = 0;
    bool selectable = true;
    std::vector<int> heights;  // empty: the table's row height
    std::vector<int> asked;
    int numberOfRows(kit::TableView&) override { return count; }
    // Takes a cell from makeView, reused or new, and sets its label to the row, so tests can read
    // which row a cell shows.
    QWidget* viewFor(kit::TableView& table, const kit::TableColumn*, int row) override {
        auto* cell = static_cast<CountingCell*>(table.makeView("Cell", this));
        cell->label->setText(QString::number(row));
        asked.push_back(row);
        return cell;
    }
    int heightOfRow(kit::TableView& table, int row) override {
        // Once non-empty, heights must hold an entry for every row, since it is indexed by row
        // directly.
        return heights.empty() ? table.rowHeight() : heights[static_cast<size_t>(row)];
    }
    bool shouldSelectRow(kit::TableView&, int) override { return selectable; }
};

// One column of "Cell" cells as wide as the list, over `model`, shown and loaded.
template <class List, class Model>
void showList(List& list, Model& model, int width, int height) {
    // Column, factory and models are all set before reloadData, so the first load already has
    // them; the column is as wide as the list, so it fills the viewport.
    list.setFrameShape(QFrame::NoFrame);
    list.addTableColumn({"main", width});
    list.registerCellFactory("Cell", [] { return new CountingCell(); });
    list.setDataSource(&model);
    list.setDelegate(&model);
    list.resize(width, height);
    list.show();
    list.reloadData();
}

// 46 * 5 is five rows of 46 pixels, the row height these tests assume.
void showTable(kit::TableView& table, Rows& rows, int viewportHeight = 46 * 5) { showList(table, rows, 200, viewportHeight); }

struct Table {
    Rows rows;
    kit::TableView table;
    explicit Table(int count, int viewportHeight = 46 * 5) {
        // Reset before building so counts of made cells hold per table.
        CountingCell::made = 0;
        rows.count = count;
        showTable(table, rows, viewportHeight);
    }
    // Passing false reads an existing cell without making one, so null means the row has no live
    // cell.
    CountingCell* cell(int row) { return static_cast<CountingCell*>(table.view(0, row, false)); }
};

void click(QWidget* widget, QPoint at = {5, 5}) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }

}  // namespace

TEST(TableView, OnlyVisibleRowsHaveCellsAndCellsAreReusedWithAwake) {
    Table t(1000);
    // At scroll 0 rows 0 to 4 exactly fill 230 pixels, so only those five rows have cells.
    EXPECT_EQ(t.table.visibleRows(), std::make_pair(0, 5));
    EXPECT_EQ(t.table.liveCellCount(), 5);
    EXPECT_NE(t.cell(4), nullptr);
    EXPECT_EQ(t.cell(5), nullptr);  // off screen, not made
    EXPECT_EQ(t.cell(4)->awakened, 1);

    CountingCell* first = t.cell(0);
    // Scrolling 460 pixels puts row 10 at the top; the five cells are released and refilled, so
    // made stays 5.
    t.table.verticalScrollBar()->setValue(46 * 10);
    EXPECT_EQ(t.table.visibleRows(), std::make_pair(10, 5));
    EXPECT_EQ(t.cell(0), nullptr);
    EXPECT_EQ(t.table.liveCellCount(), 5);
    EXPECT_EQ(CountingCell::made, 5);  // the cells of rows 0-4 now show rows 10-14
    bool reused = false;
    for (int row = 10; row < 15; ++row) reused = reused || t.cell(row) == first;
    EXPECT_TRUE(reused);
    // Reuse runs awakeFromNib again, raising first's count from 1 to 2.
    EXPECT_EQ(first->awakened, 2);
    EXPECT_EQ(first->label->text().toInt() >= 10, true);

    // Asked for explicitly, an off-screen row is made.
    EXPECT_NE(t.table.view(0, 500, true), nullptr);
}

TEST(TableView, RowForViewRoundTripsAndPerRowHeights) {
    Table t(0);
    t.rows.count = 4;
    // Row tops are 0, 46, 66 and 146, so row 2 spans 66 to 146 and the content ends at 192.
    t.rows.heights = {46, 20, 80, 46};
    t.table.reloadData();
    EXPECT_EQ(t.table.rectOfRow(2), QRect(0, 66, 200, 80));
    EXPECT_EQ(t.table.rowAtContentY(65), 1);
    EXPECT_EQ(t.table.rowAtContentY(66), 2);
    // 192 is the total height 46 + 20 + 80 + 46, one past the last row, so it hits no row.
    EXPECT_EQ(t.table.rowAtContentY(192), -1);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        CountingCell* cell = t.cell(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(t.table.rowForView(cell), row);
        // A control inside the cell maps to the cell's row and column as well.
        EXPECT_EQ(t.table.rowForView(cell->check), row);  // a control inside the cell
        EXPECT_EQ(t.table.columnForView(cell->label), 0);
        EXPECT_EQ(cell->height(), t.rows.heights[static_cast<size_t>(row)]);
    }
    // A widget never placed in the table maps to -1.
    QLabel stranger;
    EXPECT_EQ(t.table.rowForView(&stranger), -1);
}

TEST(TableView, SelectionOnlyWhereTheDelegateAllowsAndControlsChangeNothing) {
    Table t(10);
    t.rows.selectable = false;
    int actions = 0;
    t.table.action = [&] { ++actions; };
    // y 66 lies in row 1 (46 to 92); clickedRow records the hit and the action fires even though
    // the delegate refuses selection.
    click(t.table.viewport(), {50, 46 + 20});
    EXPECT_EQ(t.table.clickedRow(), 1);
    EXPECT_EQ(t.table.selectedRow(), -1);
    EXPECT_FALSE(t.table.rowView(1, false)->isSelected());
    EXPECT_EQ(actions, 1);

    t.rows.selectable = true;
    // y 112 lies in row 2 (92 to 138).
    click(t.table.viewport(), {50, 46 * 2 + 20});
    EXPECT_EQ(t.table.selectedRow(), 2);
    EXPECT_TRUE(t.table.rowView(2, false)->isSelected());

    // A click on a cell's own control goes to the control; the row keeps its selection.
    int pressed = 0;
    QObject::connect(t.cell(3)->check, &QPushButton::clicked, [&] { ++pressed; });
    // The default point (5, 5) falls inside the button's own 10x10 rect.
    click(t.cell(3)->check);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(t.table.selectedRow(), 2);
}

TEST(TableView, BatchedUpdatesReloadOnceAndScrollRowToVisible) {
    Table t(10);
    t.rows.asked.clear();
    // Between beginUpdates and endUpdates reloadData asks the data source for nothing; endUpdates
    // then loads once, filling only the five visible rows.
    t.table.beginUpdates();
    t.rows.count = 50;
    t.table.reloadData();
    t.table.reloadData();
    EXPECT_TRUE(t.rows.asked.empty());
    t.table.endUpdates();
    EXPECT_EQ(t.rows.asked.size(), 5u);
    EXPECT_EQ(t.table.numberOfRows(), 50);

    // Only a range is checked, since row 30 may land anywhere in the visible window.
    t.table.scrollRowToVisible(30);
    const auto [first, count] = t.table.visibleRows();
    EXPECT_LE(first, 30);
    EXPECT_GT(first + count, 30);
    EXPECT_NE(t.cell(30), nullptr);
}

namespace {

// The outline compares nodes by identity, never by name.
struct Node {
    QString name;
    std::vector<std::shared_ptr<Node>> children;
};
using NodePtr = std::shared_ptr<Node>;

struct Tree : kit::OutlineViewDataSource, kit::OutlineViewDelegate {
    std::vector<NodePtr> roots;
    // Raw node addresses of the items to draw as group rows.
    std::set<const void*> groups;
    bool selectable = true;
    int uniformHeight = 0;  // what uniformHeightOfRows answers
    int childAsks = 0;
    // Counts asks for an index beyond the current list; tests expect zero, showing the outline
    // does not read past a source that shrank.
    int asksPastTheEnd = 0;
    static Node* node(const kit::OutlineItem& item) { return static_cast<Node*>(item.get()); }
    int numberOfChildren(kit::OutlineView&, const kit::OutlineItem& item) override {
        // A null item stands for the top, whose children are the roots.
        return static_cast<int>(item ? node(item)->children.size() : roots.size());
    }
    kit::OutlineItem child(kit::OutlineView&, int index, const kit::OutlineItem& item) override {
        ++childAsks;
        const auto& list = item ? node(item)->children : roots;
        if (index >= static_cast<int>(list.size())) {
            ++asksPastTheEnd;
            return nullptr;
        }
        return list[static_cast<size_t>(index)];
    }
    int uniformHeightOfRows(kit::OutlineView&) override { return uniformHeight; }
    // Only nodes with children are expandable, so expandItem on a leaf leaves it collapsed.
    bool isItemExpandable(kit::OutlineView&, const kit::OutlineItem& item) override { return !node(item)->children.empty(); }
    bool leaves = false;  // what childrenAreLeaves answers
    bool childrenAreLeaves(kit::OutlineView&, const kit::OutlineItem&) override { return leaves; }
    // When set, viewFor looks this item up while making a cell, so tests can see that a nested
    // lookup leaves the item being filled intact.
    kit::OutlineItem lookedUpInViewFor;  // looked up before the cell reads its own item
    QWidget* viewFor(kit::OutlineView& outline, const kit::TableColumn*, const kit::OutlineItem& item) override {
        auto* cell = static_cast<CountingCell*>(outline.makeView("Cell", this));
        if (lookedUpInViewFor) outline.rowForItem(lookedUpInViewFor);
        cell->label->setText(node(item)->name);
        return cell;
    }
    bool shouldSelectItem(kit::OutlineView&, const kit::OutlineItem&) override { return selectable; }
    bool isGroupItem(kit::OutlineView&, const kit::OutlineItem& item) override { return groups.count(item.get()) != 0; }
};

// Builds a node whose children are leaves named parent.index; makeTree("1", 2) gives node 1 with
// children 1.0 and 1.1.
NodePtr makeTree(const QString& name, int children) {
    auto n = std::make_shared<Node>();
    n->name = name;
    for (int i = 0; i < children; ++i) n->children.push_back(makeTree(name + "." + QString::number(i), 0));
    return n;
}

struct Outline {
    Tree tree;
    kit::OutlineView outline;
    // Every root starts collapsed, so numberOfRows at first equals groups.
    explicit Outline(int groups, int childrenEach, int height = 46 * 6) {
        CountingCell::made = 0;
        for (int g = 0; g < groups; ++g) tree.roots.push_back(makeTree(QString::number(g), childrenEach));
        showList(outline, tree, 300, height);
    }
    QString text(int row) {
        auto* cell = static_cast<CountingCell*>(outline.view(0, row, false));
        return cell ? cell->label->text() : QString();
    }
};

}  // namespace

TEST(OutlineView, ExpandAndCollapseKeepItemIdentities) {
    Outline o(3, 2);
    ASSERT_EQ(o.outline.numberOfRows(), 3);
    const kit::OutlineItem second = o.outline.itemAtRow(1);
    EXPECT_EQ(second, o.tree.roots[1]);
    // Before expansion row 2 is root 2.
    o.outline.selectRow(2);

    o.outline.expandItem(second);
    EXPECT_TRUE(o.outline.isItemExpanded(second));
    // Expanding root 1 inserts its two children at rows 2 and 3, pushing root 2 from row 2 to 4.
    EXPECT_EQ(o.outline.numberOfRows(), 5);
    EXPECT_EQ(o.outline.itemAtRow(2), o.tree.roots[1]->children[0]);
    EXPECT_EQ(o.outline.rowForItem(o.tree.roots[2]), 4);
    EXPECT_EQ(o.outline.selectedRow(), 4);  // the selection follows its item
    // Row 3 is child 1.1, one level below the roots.
    EXPECT_EQ(o.outline.levelForRow(3), 1);
    EXPECT_EQ(o.outline.parentForItem(o.tree.roots[1]->children[1]), second);
    EXPECT_EQ(o.text(3), "1.1");
    for (int row = 0; row < o.outline.numberOfRows(); ++row) {
        EXPECT_EQ(o.outline.rowForItem(o.outline.itemAtRow(row)), row);
        EXPECT_EQ(o.outline.rowForView(o.outline.view(0, row, false)), row);
    }

    o.outline.collapseItem(second);
    EXPECT_EQ(o.outline.numberOfRows(), 3);
    EXPECT_EQ(o.outline.rowForItem(o.tree.roots[1]->children[0]), -1);
    // Collapsing moves root 2 back to row 2, and the selection with it.
    EXPECT_EQ(o.outline.selectedRow(), 2);

    // Expansion is remembered by identity across a reload; a leaf never expands.
    o.outline.expandItem(second);
    o.outline.reloadData();
    EXPECT_EQ(o.outline.numberOfRows(), 5);
    o.outline.expandItem(o.tree.roots[1]->children[0]);
    EXPECT_FALSE(o.outline.isItemExpanded(o.tree.roots[1]->children[0]));
    // With null and true the expansion reaches every root: 3 + 3 * 2 = 9 rows, the leaves adding
    // none.
    o.outline.expandItem(nullptr, true);
    EXPECT_EQ(o.outline.numberOfRows(), 9);
}

TEST(OutlineView, DisclosureButtonTogglesAndCellsLeaveItRoom) {
    Outline o(2, 3);
    auto* row0 = o.outline.rowView(0, false);
    ASSERT_NE(row0, nullptr);
    // Root 0 has three children, so its row carries one disclosure button.
    auto buttons = row0->findChildren<kit::DisclosureButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_FALSE(buttons[0]->expanded);
    QWidget* cell = o.outline.view(0, 0, false);
    // The cell starts at or right of the button's right edge, so the two never overlap.
    EXPECT_GE(cell->x(), buttons[0]->geometry().right());
    click(buttons[0]);
    EXPECT_TRUE(o.outline.isItemExpanded(o.tree.roots[0]));
    EXPECT_EQ(o.outline.selectedRow(), -1);  // the disclosure click does not select
    // Children are indented by one level.
    EXPECT_EQ(o.outline.frameOfCell(0, 1).x() - o.outline.frameOfCell(0, 0).x(), o.outline.indentationPerLevel());
    // A leaf row has no disclosure button.
    EXPECT_TRUE(o.outline.rowView(1, false)->findChildren<kit::DisclosureButton*>().isEmpty() ||
                !o.outline.rowView(1, false)->findChildren<kit::DisclosureButton*>().first()->isVisible());
}

TEST(OutlineView, GroupRowsSpanTheRowAndShouldSelectFalseSelectsNothing) {
    Outline o(3, 0);
    o.tree.groups.insert(o.tree.roots[0].get());
    o.tree.selectable = false;
    o.outline.reloadData();
    // Root 0 is in groups and draws as a group row, whose cell spans the whole viewport width.
    EXPECT_TRUE(o.outline.rowView(0, false)->isGroupRowStyle());
    EXPECT_EQ(o.outline.view(0, 0, false)->width(), o.outline.viewport()->width());
    // y 56 lies in row 1 (46 to 92); the delegate refuses selection, so only clickedRow changes.
    click(o.outline.viewport(), {100, 46 + 10});
    EXPECT_EQ(o.outline.clickedRow(), 1);
    EXPECT_EQ(o.outline.selectedRow(), -1);
}

TEST(OutlineView, ScrollingAHundredThousandRowsKeepsLiveCellsBoundedByTheViewport) {
    // 1000 roots with 99 children each; once expanded, 1000 + 1000 * 99 = 100,000 rows.
    Outline o(1000, 99, 46 * 10);
    o.outline.expandItem(nullptr);
    ASSERT_EQ(o.outline.numberOfRows(), 100'000);
    auto* bar = o.outline.verticalScrollBar();
    int maxLive = 0;
    for (int step = 0; step < 200; ++step) {
        // 200 evenly spaced positions from top to bottom, ending exactly at the maximum.
        bar->setValue(bar->maximum() * step / 199);
        maxLive = std::max(maxLive, o.outline.liveCellCount());
    }
    // A 460-pixel viewport holds 10 whole rows, or 11 when rows are cut off at both ends.
    EXPECT_LE(maxLive, 11);
    EXPECT_LE(CountingCell::made, 11);
    // The last row is root 999's last child, index 98.
    EXPECT_EQ(o.text(99'999), "999.98");
}

TEST(OutlineView, ALongFlatListAsksOnlyForTheRowsItUses) {
    Tree tree;
    // A uniform height lets rows be placed by arithmetic instead of asking each one.
    tree.uniformHeight = 46;
    // Only root 70,000 has children, two of them, so with nothing expanded the list is flat.
    for (int i = 0; i < 100'000; ++i) tree.roots.push_back(makeTree(QString::number(i), i == 70'000 ? 2 : 0));
    kit::OutlineView outline;
    showList(outline, tree, 300, 46 * 10);
    tree.childAsks = 0;
    outline.reloadData();
    ASSERT_EQ(outline.numberOfRows(), 100'000);
    EXPECT_LE(tree.childAsks, 10) << "a reload asks for the shown rows only";
    EXPECT_EQ(outline.rowForItem(outline.itemAtRow(3)), 3);
    EXPECT_LE(tree.childAsks, 11);

    auto* bar = outline.verticalScrollBar();
    // The scroll range is the content height less the viewport: 100,000 * 46 - 460.
    EXPECT_EQ(bar->maximum(), 100'000 * 46 - 46 * 10);
    bar->setValue(bar->maximum());
    // At the bottom the last 10 rows, from 99,990, fill the viewport exactly.
    EXPECT_EQ(outline.visibleRows(), std::make_pair(99'990, 10));
    EXPECT_EQ(static_cast<CountingCell*>(outline.view(0, 99'999, false))->label->text(), "99999");

    // A row never used is found all the same; so are levels and parents.
    EXPECT_EQ(outline.rowForItem(tree.roots[70'000]), 70'000);
    EXPECT_EQ(outline.itemAtRow(70'000), tree.roots[70'000]);
    EXPECT_EQ(outline.levelForItem(tree.roots[50'000]), 0);
    EXPECT_EQ(outline.parentForItem(tree.roots[50'000]), nullptr);
    // A node the data source never returned has no row.
    EXPECT_EQ(outline.rowForItem(makeTree("stranger", 0)), -1);

    // A delegate that looks another item up while making a cell still gets its own item whole.
    tree.lookedUpInViewFor = makeTree("stranger", 0);
    outline.reloadData();
    EXPECT_EQ(static_cast<CountingCell*>(outline.view(0, 99'999, false))->label->text(), "99999");
    tree.lookedUpInViewFor = nullptr;

    // Expanding one item lists its children under it; collapsing makes the list flat again.
    outline.expandItem(tree.roots[70'000]);
    // Two children inserted after row 70,000 shift later roots by two, so root 70,001 moves to row
    // 70,003.
    ASSERT_EQ(outline.numberOfRows(), 100'002);
    EXPECT_EQ(outline.itemAtRow(70'001), tree.roots[70'000]->children[0]);
    EXPECT_EQ(outline.levelForRow(70'002), 1);
    EXPECT_EQ(outline.parentForItem(tree.roots[70'000]->children[1]), tree.roots[70'000]);
    EXPECT_EQ(outline.rowForItem(tree.roots[70'001]), 70'003);
    outline.collapseItem(tree.roots[70'000]);
    tree.childAsks = 0;
    outline.reloadData();
    EXPECT_EQ(outline.numberOfRows(), 100'000);
    // After collapsing, a reload again asks only for the shown rows and never past a list's end.
    EXPECT_LE(tree.childAsks, 10);
    EXPECT_EQ(tree.asksPastTheEnd, 0);
}

TEST(OutlineView, AnOpenTopLevelItemAsksOnlyForTheChildrenItShows) {
    Tree tree;
    tree.uniformHeight = 46;
    // Root 1 has 100,000 children and roots 0 and 2 two each; expanding root 1 gives 3 + 100,000
    // rows.
    for (int i = 0; i < 3; ++i) tree.roots.push_back(makeTree(QString::number(i), i == 1 ? 100'000 : 2));
    kit::OutlineView outline;
    showList(outline, tree, 300, 46 * 10);
    tree.childAsks = 0;
    outline.expandItem(tree.roots[1]);
    ASSERT_EQ(outline.numberOfRows(), 100'003);
    EXPECT_LE(tree.childAsks, 3 + 10) << "the top-level items and the shown rows only";

    // Rows never shown are found all the same, with their levels and parents.
    EXPECT_EQ(outline.itemAtRow(50'002), tree.roots[1]->children[50'000]);
    EXPECT_EQ(outline.levelForRow(50'002), 1);
    EXPECT_EQ(outline.levelForRow(100'002), 0);
    EXPECT_EQ(outline.rowForItem(tree.roots[2]), 100'002);
    EXPECT_EQ(outline.parentForItem(tree.roots[1]->children[99'999]), tree.roots[1]);
    EXPECT_EQ(outline.rowForItem(tree.roots[1]->children[70'000]), 70'002);
    outline.verticalScrollBar()->setValue(outline.verticalScrollBar()->maximum());
    // Row 100,001 is child 99,999, named 1.99999.
    EXPECT_EQ(static_cast<CountingCell*>(outline.view(0, 100'001, false))->label->text(), "1.99999");

    // A list that shrank before its reload shows no row for what is gone.
    outline.reloadData();
    tree.roots[1]->children.resize(10);
    EXPECT_EQ(outline.itemAtRow(60'000), nullptr);
    outline.reloadData();
    // 3 roots and 10 children make 13 rows; root 2 is now row 12.
    EXPECT_EQ(outline.numberOfRows(), 13);
    EXPECT_EQ(outline.itemAtRow(12), tree.roots[2]);
}

TEST(OutlineView, EveryExpansionListsTheRowsOfTheWholeTreeWalk) {
    // Top-level items open, a child open below one, and an item remembered from another tree: each
    // lists what a walk of the expanded tree lists, whether the data source calls children leaves.
    struct Case {
        const char* name;
        std::vector<std::vector<int>> open;  // paths from the roots
        bool stranger;
        bool leaves;
    };
    const std::vector<Case> cases{{"one top-level", {{1}}, false, false},
                                  {"two top-level", {{0}, {2}}, false, false},
                                  {"nested", {{1}, {1, 2}}, false, false},
                                  {"stranger", {{2}}, true, false},
                                  {"stranger, leaves", {{2}}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.leaves = c.leaves;
        for (int i = 0; i < 3; ++i) {
            tree.roots.push_back(makeTree(QString::number(i), 4));
            // Unless leaves is set, child 2 of each root gets three children of its own, so a
            // nested expansion has something to list.
            if (!c.leaves) tree.roots[i]->children[2] = makeTree(QString::number(i) + ".2", 3);
        }
        kit::OutlineView outline;
        showList(outline, tree, 300, 46 * 4);
        const NodePtr stranger = makeTree("stranger", 2);
        // The stranger is expanded before any of the tree's own items; it belongs to no root, so
        // it must add no rows.
        if (c.stranger) outline.expandItem(stranger);
        for (const auto& path : c.open) {
            NodePtr n = tree.roots[static_cast<size_t>(path[0])];
            for (size_t k = 1; k < path.size(); ++k) n = n->children[static_cast<size_t>(path[k])];
            outline.expandItem(n);
        }
        struct Expected {
            NodePtr item;
            int level;
            NodePtr parent;
        };
        std::vector<Expected> walk;
        // Reference walk, depth first: an item's children follow it directly when the outline
        // reports it expanded.
        const std::function<void(const std::vector<NodePtr>&, int, const NodePtr&)> visit =
            [&](const std::vector<NodePtr>& list, int level, const NodePtr& parent) {
                for (const auto& n : list) {
                    walk.push_back({n, level, parent});
                    if (outline.isItemExpanded(n)) visit(n->children, level + 1, n);
                }
            };
        visit(tree.roots, 0, nullptr);
        ASSERT_EQ(outline.numberOfRows(), static_cast<int>(walk.size()));
        // Shown rows first (asked as used), then every row from the other end (a complete index).
        const int shown = std::min(4, outline.numberOfRows());
        for (int row = 0; row < shown; ++row) EXPECT_EQ(outline.itemAtRow(row), walk[static_cast<size_t>(row)].item);
        // Reading from the last row back reaches rows never shown before rows near the top, so
        // lookups out of display order must still match the walk.
        for (int row = outline.numberOfRows() - 1; row >= 0; --row) {
            const Expected& e = walk[static_cast<size_t>(row)];
            EXPECT_EQ(outline.rowForItem(e.item), row) << row;
            EXPECT_EQ(outline.itemAtRow(row), e.item) << row;
            EXPECT_EQ(outline.levelForRow(row), e.level) << row;
            EXPECT_EQ(outline.parentForItem(e.item), e.parent) << row;
        }
    }
}

TEST(OutlineView, RowsLaidOutByArithmeticStandWhereRowsAskedOneByOneStand) {
    // The same tree twice: one delegate answers one height for all rows, the other is asked per row.
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        // 46 * 5 + 20 leaves the last visible row partly cut off.
        Outline uniform(40, 3, 46 * 5 + 20);
        Outline perRow(40, 3, 46 * 5 + 20);
        // Only uniform answers a height; perRow leaves uniformHeight at 0.
        uniform.tree.uniformHeight = 46;
        for (Outline* o : {&uniform, &perRow}) {
            if (expanded) o->outline.expandItem(o->tree.roots[1]);
            o->outline.reloadData();
            // 46 * 7 + 13 scrolls partway into row 7, so the first visible row is cut.
            o->outline.verticalScrollBar()->setValue(46 * 7 + 13);
        }
        ASSERT_EQ(uniform.outline.numberOfRows(), perRow.outline.numberOfRows());
        EXPECT_EQ(uniform.outline.verticalScrollBar()->maximum(), perRow.outline.verticalScrollBar()->maximum());
        EXPECT_EQ(uniform.outline.visibleRows(), perRow.outline.visibleRows());
        // Probes both sides of row edges, the end of 40 collapsed rows (46 * 40) and the end of 43
        // rows with root 1 open (46 * 43).
        for (const int y : {-1, 0, 45, 46, 47, 46 * 39, 46 * 40 - 1, 46 * 40, 46 * 43 - 1, 46 * 43}) {
            EXPECT_EQ(uniform.outline.rowAtContentY(y), perRow.outline.rowAtContentY(y)) << y;
        }
        // -1 and numberOfRows are out of range, and both layouts must agree on those as well.
        for (const int row : {-1, 0, 1, 2, 20, uniform.outline.numberOfRows() - 1, uniform.outline.numberOfRows()}) {
            EXPECT_EQ(uniform.outline.rectOfRow(row), perRow.outline.rectOfRow(row)) << row;
            EXPECT_EQ(uniform.outline.frameOfCell(0, row), perRow.outline.frameOfCell(0, row)) << row;
        }
        const auto [first, count] = uniform.outline.visibleRows();
        for (int row = first; row < first + count; ++row) {
            EXPECT_EQ(uniform.text(row), perRow.text(row)) << row;
            EXPECT_EQ(uniform.outline.rowView(row, false)->geometry(), perRow.outline.rowView(row, false)->geometry());
        }
    }
}

TEST(OutlineView, FlatRowsKeepTheirItemsUntilTheReloadAndTheSelectionFollowsItsItem) {
    Outline o(30, 0, 46 * 5);
    // Row 20 lies well below the five rows a 230-pixel viewport shows.
    o.outline.selectRow(20);  // never shown
    const kit::OutlineItem selected = o.tree.roots[20];
    const QString shown = o.text(0);

    // The data source changes: rows already used keep their items until the reload, and rows past
    // its new end are never asked for.
    o.tree.roots.erase(o.tree.roots.begin(), o.tree.roots.begin() + 2);
    o.tree.roots.resize(25);
    // Row 20 was used by the selection, so it keeps root 20 though the source now holds root 22 at
    // that index.
    EXPECT_EQ(o.outline.itemAtRow(20), selected);
    EXPECT_EQ(o.text(0), shown);
    o.outline.verticalScrollBar()->setValue(o.outline.verticalScrollBar()->maximum());
    // Row 29 is past the source's new 25 entries, so no cell is made for it.
    EXPECT_EQ(o.outline.view(0, 29, false), nullptr) << "gone from the data source";
    EXPECT_EQ(o.tree.asksPastTheEnd, 0);

    o.outline.reloadData();
    EXPECT_EQ(o.outline.numberOfRows(), 25);
    // Old root 20 now sits at index 18 after the two erased roots, and the selection follows it
    // there.
    EXPECT_EQ(o.outline.selectedRow(), 18);
    EXPECT_TRUE(o.outline.rowView(18, true)->isSelected());
    // Erasing index 18 removes the selected item itself.
    o.tree.roots.erase(o.tree.roots.begin() + 18);
    o.outline.reloadData();
    EXPECT_EQ(o.outline.selectedRow(), -1) << "its item is gone";
    EXPECT_EQ(o.tree.asksPastTheEnd, 0);
}

TEST(TableView, PooledCellsNeverShowInRowsThatDoNotUseThem) {
    // Rows alternate between two cell kinds; after scrolling, every visible child of a row view is
    // the cell that row asked for.
    struct Mixed : Rows {
        QWidget* viewFor(kit::TableView& table, const kit::TableColumn*, int row) override {
            // Every third row takes an "Other" cell, so rows draw cells from two pools.
            auto* cell = static_cast<CountingCell*>(table.makeView(row % 3 == 0 ? "Other" : "Cell", this));
            cell->label->setText(QString::number(row));
            return cell;
        }
    };
    Mixed rows;
    rows.count = 200;
    kit::TableView table;
    table.registerCellFactory("Other", [] { return new CountingCell(); });
    showTable(table, rows);
    for (int step = 1; step < 30; ++step) {
        // 37 is no multiple of 46, so each step brings rows in part-way and moves cells between
        // row views.
        table.verticalScrollBar()->setValue(step * 37);
        const auto [first, count] = table.visibleRows();
        for (int row = first; row < first + count; ++row) {
            SCOPED_TRACE(row);
            int shown = 0;
            // Hidden children are skipped; each row must show exactly one cell, carrying its own
            // row number.
            for (auto* child : table.rowView(row, false)->findChildren<CountingCell*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child->isVisible()) {
                    ++shown;
                    EXPECT_EQ(child->label->text().toInt(), row);
                }
            }
            EXPECT_EQ(shown, 1);
        }
    }
}

TEST(TableView, ScrollingPlacesEveryRowAndLeavesStayingRowsAsTheyAre) {
    // Mixed heights, so a scroll by pixels moves rows by amounts that are no multiple of a row.
    Table t(0);
    t.rows.count = 300;
    // Every fourth row is 30 pixels high, the rest 46.
    for (int row = 0; row < t.rows.count; ++row) t.rows.heights.push_back(row % 4 == 0 ? 30 : 46);
    t.table.reloadData();
    auto* bar = t.table.verticalScrollBar();
    // Small steps both ways move the viewport's pixels; a page and jumps replace every row.
    for (const int value : {7, 19, 120, 100, 3, 230, 231, 1000, 990, 4000, 0, bar->maximum(), bar->maximum() - 11}) {
        SCOPED_TRACE(value);
        const auto [oldFirst, oldCount] = t.table.visibleRows();
        std::map<int, CountingCell*> before;
        for (int row = oldFirst; row < oldFirst + oldCount; ++row) before[row] = t.cell(row);
        t.rows.asked.clear();
        bar->setValue(value);

        const auto [first, count] = t.table.visibleRows();
        int shownRowViews = 0;
        for (auto* rowView : t.table.viewport()->findChildren<kit::TableRowView*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (rowView->isVisible()) ++shownRowViews;
        }
        // Exactly as many row views are visible as visibleRows counts, so no stale row view stays
        // shown.
        EXPECT_EQ(shownRowViews, count);
        for (int row = first; row < first + count; ++row) {
            SCOPED_TRACE(row);
            // A row view sits at its row's content rect shifted up by the scroll value.
            const QRect expected = t.table.rectOfRow(row).translated(0, -value);
            ASSERT_NE(t.table.rowView(row, false), nullptr);
            EXPECT_EQ(t.table.rowView(row, false)->geometry(), expected);
            ASSERT_NE(t.cell(row), nullptr);
            EXPECT_EQ(t.cell(row)->label->text().toInt(), row);
            EXPECT_TRUE(t.cell(row)->isVisible());
            const bool stayed = before.count(row) != 0;
            // A row still on screen keeps its cell and is not filled again; only arriving rows are.
            EXPECT_EQ(stayed, std::find(t.rows.asked.begin(), t.rows.asked.end(), row) == t.rows.asked.end());
            if (stayed) {
                EXPECT_EQ(t.cell(row), before[row]);
            }
        }
    }
}

namespace {

// A row view the delegate makes anew for every row, coloured by the row; `standsIn` says whether a
// released one may take the look of a fresh one.
class ColourRowView : public kit::TableRowView {
public:
    // alive counts constructions minus destructions, so tests can bound how many row views exist.
    explicit ColourRowView(bool standsIn) : standsIn_(standsIn) { ++alive; }
    ~ColourRowView() override { --alive; }
    // Copies a fresh view's colour onto this released one when standsIn is set and the fresh one
    // is a ColourRowView, and returns false otherwise.
    bool takeLookOf(const kit::TableRowView& fresh) override {
        const auto* other = dynamic_cast<const ColourRowView*>(&fresh);
        if (!standsIn_ || !other) return false;
        colour = other->colour;
        return true;
    }
    QColor colour;
    static inline int alive = 0;

private:
    bool standsIn_;
};

}  // namespace

TEST(TableView, RowViewsOfTheDelegateShowTheirRowsLookAndStayBounded) {
    for (const bool standsIn : {true, false}) {
        SCOPED_TRACE(standsIn);
        struct Coloured : Rows {
            bool standsIn = true;
            std::map<int, kit::TableRowView*> given;
            // Makes a new view on every call and records it per row, so tests can tell whether the
            // table shows the delegate's own view.
            kit::TableRowView* rowViewForRow(kit::TableView&, int row) override {
                auto* view = new ColourRowView(standsIn);
                view->colour = row % 2 ? Qt::red : Qt::blue;
                given[row] = view;
                return view;
            }
        };
        Coloured rows;
        rows.standsIn = standsIn;
        rows.count = 400;
        kit::TableView table;
        showTable(table, rows);
        table.selectRow(3);
        auto* bar = table.verticalScrollBar();
        for (const int value : {10, 46 * 5, 46 * 5 + 20, 0, 46 * 40, 46 * 2, bar->maximum(), 30}) {
            SCOPED_TRACE(value);
            bar->setValue(value);
            // Delivers pending deferred deletions, so released row views are destroyed before
            // alive is read.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto [first, count] = table.visibleRows();
            for (int row = first; row < first + count; ++row) {
                SCOPED_TRACE(row);
                auto* view = dynamic_cast<ColourRowView*>(table.rowView(row, false));
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(view->colour, QColor(row % 2 ? Qt::red : Qt::blue));
                // Only row 3 shows as selected, whichever view stands there.
                EXPECT_EQ(view->isSelected(), row == 3);
                EXPECT_EQ(static_cast<CountingCell*>(table.view(0, row, false))->label->text().toInt(), row);
                if (!standsIn) {
                    EXPECT_EQ(view, rows.given[row]);  // the delegate's own, as given
                }
            }
            // After the deferred deletes, at most three row views per visible row may be alive.
            EXPECT_LE(ColourRowView::alive, 3 * count);
        }
    }
}
