// Reloads and scrolls an outline of 100,000 rows (1,000 groups of 1 + 99 rows) with simple one-label
// cells, offscreen, in the kit's view-based OutlineView ("kit") or in QTreeView over a
// QStandardItemModel with the same rows ("tree"). Prints reload time, time per scrolled page, time per
// wheel-sized scroll (three rows) and peak memory as key=value lines; bench/outline_rows.sh runs both
// and prints the ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WaitExposed.h"
#include "kit/OutlineView.h"

namespace {

// 1,000 groups of one group row plus 99 children give the 100,000 rows. kPages and kWheelSteps
// count the scrolls timed in each pass.
constexpr int kGroups = 1000;
constexpr int kChildren = 99;
constexpr int kPages = 1500;
constexpr int kWheelSteps = 3000;
// Used as both the outline's row height and the cell label's height, and as the unit of a wheel
// step: 3 × 20 = 60 px.
constexpr int kRowHeight = 20;

// Reads VmHWM, the peak resident size in kilobytes; stol skips the spaces after the key and stops
// at " kB". Returns -1 when no such line is found.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Node {
    QString title;
    std::vector<std::shared_ptr<Node>> children;
};

std::vector<std::shared_ptr<Node>> makeRows() {
    std::vector<std::shared_ptr<Node>> groups;
    groups.reserve(kGroups);
    for (int g = 0; g < kGroups; ++g) {
        auto group = std::make_shared<Node>();
        group->title = QStringLiteral("Group %1").arg(g);
        group->children.reserve(kChildren);
        for (int c = 0; c < kChildren; ++c) {
            auto child = std::make_shared<Node>();
            child->title = QStringLiteral("File %1.%2").arg(g).arg(c);
            group->children.push_back(std::move(child));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// The label is fixed at 400 px wide, the same width as the single column added in runKit.
class Cell : public kit::TableCellView {
public:
    Cell() : label(new QLabel(this)) { label->setGeometry(4, 0, 400, kRowHeight); }
    QLabel* label;
};

// The feature lists answer every row-view request with a new row view that carries a selection colour.
class RowView : public kit::TableRowView {
public:
    QColor selectColor{Qt::transparent};
    // Copies only the selection colour from the fresh row view, and returns false when that view
    // is not a RowView.
    bool takeLookOf(const kit::TableRowView& fresh) override {
        const auto* other = dynamic_cast<const RowView*>(&fresh);
        if (!other) return false;
        selectColor = other->selectColor;
        return true;
    }
};

// A null item stands for the root: numberOfChildren then gives groups.size() (1,000), and child(i)
// gives groups[i]; a group item gives its 99 children.
struct Rows : kit::OutlineViewDataSource, kit::OutlineViewDelegate {
    std::vector<std::shared_ptr<Node>> groups;
    bool newRowViews = false;
    // Items only ever come from child(), which hands out Node pointers, so the cast holds for
    // every item the outline passes back.
    static Node* node(const kit::OutlineItem& item) { return static_cast<Node*>(item.get()); }
    int numberOfChildren(kit::OutlineView&, const kit::OutlineItem& item) override {
        return static_cast<int>(item ? node(item)->children.size() : groups.size());
    }
    kit::OutlineItem child(kit::OutlineView&, int index, const kit::OutlineItem& item) override {
        return item ? node(item)->children[static_cast<size_t>(index)] : groups[static_cast<size_t>(index)];
    }
    // Groups are expandable; children have empty lists and are leaves.
    bool isItemExpandable(kit::OutlineView&, const kit::OutlineItem& item) override { return !node(item)->children.empty(); }
    // The "Cell" identifier matches the factory registered in runKit, which makes only Cell
    // objects, so the static_cast holds.
    QWidget* viewFor(kit::OutlineView& outline, const kit::TableColumn*, const kit::OutlineItem& item) override {
        auto* cell = static_cast<Cell*>(outline.makeView(QStringLiteral("Cell"), this));
        cell->label->setText(node(item)->title);
        return cell;
    }
    kit::TableRowView* rowViewForItem(kit::OutlineView&, const kit::OutlineItem&) override {
        // Only in kit-rowviews mode is a new RowView made for every request; otherwise null is
        // returned for every row.
        return newRowViews ? new RowView() : nullptr;
    }
};

// Milliseconds per scroll of `step` pixels (a page, or a few rows as a wheel turn does), each
// followed by a repaint; starts again from the top when the end is reached.
template <class View>
double scrollSteps(View& view, int step, int steps) {
    auto* bar = view.verticalScrollBar();
    bar->setValue(0);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < steps; ++i) {
        // Wraps to the top when the next step would pass the maximum. For example, at maximum
        // 1,000 and value 980, a 60 px step would reach 1,040, so the value goes back to 0.
        bar->setValue(bar->value() + step > bar->maximum() ? 0 : bar->value() + step);
        // repaint() paints synchronously, so each step's paint falls inside the timed loop.
        view.viewport()->repaint();
    }
    // The loop's total time is divided by the number of steps to give milliseconds per step.
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / steps;
}

template <class View>
void report(const char* mode, double reloadMs, View& view, int rows) {
    // A page is the scroll bar's own pageStep, so the page size follows each view's viewport
    // height.
    const double pageMs = scrollSteps(view, view.verticalScrollBar()->pageStep(), kPages);
    const double wheelMs = scrollSteps(view, 3 * kRowHeight, kWheelSteps);
    std::printf("mode=%s\nrows=%d\nreload_ms=%.2f\npage_ms=%.4f\nwheel_ms=%.4f\npeak_kb=%ld\n", mode, rows, reloadMs, pageMs,
                wheelMs, peakKilobytes());
}

int runKit(bool newRowViews) {
    Rows rows;
    rows.newRowViews = newRowViews;
    rows.groups = makeRows();
    kit::OutlineView outline;
    outline.addTableColumn({QStringLiteral("title"), 400});
    outline.setRowHeight(kRowHeight);
    outline.registerCellFactory(QStringLiteral("Cell"), [] { return new Cell(); });
    outline.setDataSource(&rows);
    outline.setDelegate(&rows);
    outline.resize(500, 800);
    outline.show();
    waitExposed(outline);
    outline.expandItem(nullptr);  // expansion state only: nothing is loaded yet

    QElapsedTimer timer;
    timer.start();
    // The timed reload includes the first synchronous paint, as the tree's reload does.
    outline.reloadData();
    outline.viewport()->repaint();
    const double reloadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // The row count printed is the outline's own numberOfRows after the reload.
    report(newRowViews ? "kit-rowviews" : "kit", reloadMs, outline, outline.numberOfRows());
    return 0;
}

int runTree() {
    const auto groups = makeRows();
    QStandardItemModel model;
    // The model is filled before the timer starts, so the tree's reload time covers only setModel,
    // expandAll and the first paint.
    for (const auto& group : groups) {
        auto* item = new QStandardItem(group->title);
        for (const auto& child : group->children) item->appendRow(new QStandardItem(child->title));
        model.appendRow(item);
    }
    QTreeView tree;
    tree.setHeaderHidden(true);
    tree.resize(500, 800);
    tree.show();
    waitExposed(tree);

    QElapsedTimer timer;
    timer.start();
    tree.setModel(&model);
    tree.expandAll();
    tree.viewport()->repaint();
    const double reloadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    int rows = 0;
    // Counts the shown rows by walking indexBelow from the first row until the index is invalid;
    // with every group expanded, that is all 100,000 rows.
    for (QModelIndex index = model.index(0, 0); index.isValid(); index = tree.indexBelow(index)) ++rows;
    report("tree", reloadMs, tree, rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // With no argument the mode is "kit"; an unknown mode prints the usage and exits 2.
    const char* mode = argc > 1 ? argv[1] : "kit";
    if (std::strcmp(mode, "tree") == 0) return runTree();
    if (std::strcmp(mode, "kit") == 0) return runKit(false);
    if (std::strcmp(mode, "kit-rowviews") == 0) return runKit(true);
    std::fprintf(stderr, "usage: outline_rows kit|kit-rowviews|tree\n");
    return 2;
}
