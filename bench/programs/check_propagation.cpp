// Ticks and unticks a category of 100,000 files (1,000 folders of 100) offscreen, shown in the kit's
// OutlineView and propagated by the Doing screen base ("kit"), or in QTreeView over a
// QStandardItemModel whose check states are set item by item, children before their parents by the
// same roll-up rule, and repainted ("tree"). Prints the time of each pass to its done handler and the
// refresh of the visible rows, and the longest gap of a 5 ms GUI-thread timer during the passes, as
// key=value lines; bench/check_propagation.sh runs both and prints the ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Data&DD/DetailInfoDD.h"
#include "Model/QVCategoryModel.h"
#include "kit/MainQueuePump.h"
#include "StallMeter.h"
#include "WaitExposed.h"
#include "kit/OutlineView.h"
#include "platform/dispatch/Dispatch.h"
#include "EventWait.h"

using kelvra::FileInformation;
using kelvra::FileInformationPtr;

namespace {

// kFolders and kFiles give 1,000 × 100 = 100,000 files; with their folders that is 1,000 × 101 =
// 101,000 rows, the figure print reports as rows.
constexpr int kFolders = 1000;
constexpr int kFiles = 100;
// Shared by the outline's row height and the Cell label's geometry, so each label fills exactly
// one row.
constexpr int kRowHeight = 20;

// A null parent marks a top-level folder; a file gets its folder here, so it can reach that folder
// through its parent link. The 10 passed here matches the per-file figure in makeCategory's total.
FileInformationPtr record(const std::string& name, const kelvra::CategoryInformationPtr& category,
                          const FileInformationPtr& parent) {
    return std::make_shared<FileInformation>(
        0, 0, 0, name, "", 10, kelvra::Date{}, *platform::foundation::URL::parse("file:///b/" + name), "",
        true, false, std::any(), std::vector<FileInformationPtr>{}, category, 0, 0, parent);
}

// Builds a two-level tree: the category holds 1,000 folder records, each with 100 file records.
// The category total of 1,000 × 100 × 10 = 1,000,000 counts every file at 10.
kelvra::CategoryInformationPtr makeCategory() {
    auto category = std::make_shared<kelvra::CategoryInformation>(
        0, 0, "bench", "", std::int64_t{kFolders} * kFiles * 10, "", 1,
        std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{}, nullptr, std::any(), 0,
        false);
    for (int f = 0; f < kFolders; ++f) {
        auto folder = record("folder" + std::to_string(f), category, nullptr);
        for (int i = 0; i < kFiles; ++i) {
            folder->childrens.push_back(record("file" + std::to_string(i), category, folder));
        }
        category->childrens.push_back(std::move(folder));
    }
    return category;
}

// The outline's "Cell" factory in runKit makes these, and viewFor fills the label with the row's
// text.
class Cell : public kit::TableCellView {
public:
    Cell() : label(new QLabel(this)) { label->setGeometry(4, 0, 400, kRowHeight); }
    QLabel* label;
};

// Renders a row as "[state] title", e.g. "[1] file7" once ticked, so the painted text shows
// whether a pass reached the row; state is read with load().
QString text(const FileInformation& file) {
    return QStringLiteral("[%1] %2").arg(file.state.load()).arg(QString::fromStdString(file.title));
}

// Serves as both data source and delegate. A null item stands for the root, whose children are the
// category's folders; any other item is treated as a FileInformation, and its childrens vector is
// used.
struct Rows : kit::OutlineViewDataSource, kit::OutlineViewDelegate {
    kelvra::CategoryInformationPtr category;
    // Casts the outline's opaque item back to its record. child only hands out pointers from
    // childrens, so every item this source produces is a FileInformation.
    static FileInformation* file(const kit::OutlineItem& item) {
        return static_cast<FileInformation*>(item.get());
    }
    int numberOfChildren(kit::OutlineView&, const kit::OutlineItem& item) override {
        return static_cast<int>(item ? file(item)->childrens.size() : category->childrens.size());
    }
    kit::OutlineItem child(kit::OutlineView&, int index, const kit::OutlineItem& item) override {
        return item ? file(item)->childrens[static_cast<size_t>(index)]
                    : category->childrens[static_cast<size_t>(index)];
    }
    // Folders, which have non-empty childrens, expand; files are leaves.
    bool isItemExpandable(kit::OutlineView&, const kit::OutlineItem& item) override {
        return !file(item)->childrens.empty();
    }
    // Gets a cell through makeView under the "Cell" identifier and writes the row's current state,
    // so rows shown later carry the latest states.
    QWidget* viewFor(kit::OutlineView& outline, const kit::TableColumn*,
                     const kit::OutlineItem& item) override {
        auto* cell = static_cast<Cell*>(outline.makeView(QStringLiteral("Cell"), this));
        cell->label->setText(text(*file(item)));
        return cell;
    }
};

// Writes the key=value lines the script reads. rows is always 101,000 here, whichever mode calls
// it.
void print(const char* mode, double tickMs, double untickMs, double stallMs) {
    std::printf("mode=%s\nrows=%d\ntick_ms=%.2f\nuntick_ms=%.2f\nstall_ms=%.2f\n", mode,
                kFolders * (kFiles + 1), tickMs, untickMs, stallMs);
}

int runKit() {
    kit::MainQueuePump::install();
    Rows rows;
    rows.category = makeCategory();
    kit::OutlineView outline;
    outline.addTableColumn({QStringLiteral("title"), 400});
    outline.setRowHeight(kRowHeight);
    outline.registerCellFactory(QStringLiteral("Cell"), [] { return new Cell(); });
    outline.setDataSource(&rows);
    outline.setDelegate(&rows);
    outline.resize(500, 800);
    outline.show();
    // Waits for exposure before loading rows, so the first show is not part of any timed pass.
    waitExposed(outline);
    // The root is expanded and the data reloaded before each of the 1,000 folders is expanded, so
    // all 101,000 rows exist before timing starts.
    outline.expandItem(nullptr);
    outline.reloadData();
    for (const auto& folder : rows.category->childrens) outline.expandItem(folder);

    FeatureDoingViewController screen;
    const auto node = std::make_shared<QVCategoryModel>(rows.category);
    // A pass times the span from the call into categoryCheckHandler until its completion block has
    // rewritten the visible cells and repainted. done is set last, so the wait ends only after the
    // repaint.
    auto pass = [&](std::int64_t state) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        screen.categoryCheckHandler(node, state, [&] {
            // The visible rows show the new states.
            for (int row = 0; row < outline.numberOfRows(); ++row) {
                // view returns null for rows without a cell, and those rows are skipped. They get
                // fresh text from viewFor when they are shown.
                if (auto* cell = static_cast<Cell*>(outline.view(0, row, false))) {
                    cell->label->setText(text(*Rows::file(outline.itemAtRow(row))));
                }
            }
            outline.viewport()->repaint();
            done = true;
        });
        // The event loop keeps turning instead of blocking, so the handler's queued work and the
        // StallMeter's timer keep running. The block captures done by reference, so it must finish
        // before pass returns.
        waitInEventLoop([&] { return done; });
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    // The meter spans both passes, so stall_ms is the longest GUI-thread gap across tick and
    // untick together.
    StallMeter meter;
    meter.start();
    // Tick (1) runs first, then untick (0); the untick starts from the all-ticked state the first
    // pass leaves.
    const double tick = pass(1);
    const double untick = pass(0);
    print("kit", tick, untick, meter.stop());
    return 0;
}

int runTree() {
    const auto category = makeCategory();
    QStandardItemModel model;
    // Keeps each folder item with its children in build order, so the passes walk plain vectors
    // instead of querying the model.
    std::vector<std::pair<QStandardItem*, std::vector<QStandardItem*>>> items;
    for (const auto& folder : category->childrens) {
        auto* parent = new QStandardItem(QString::fromStdString(folder->title));
        parent->setCheckable(true);
        std::vector<QStandardItem*> children;
        for (const auto& file : folder->childrens) {
            auto* child = new QStandardItem(QString::fromStdString(file->title));
            child->setCheckable(true);
            parent->appendRow(child);
            children.push_back(child);
        }
        items.emplace_back(parent, std::move(children));
        model.appendRow(parent);
    }
    QTreeView tree;
    tree.setHeaderHidden(true);
    tree.setModel(&model);
    // Expanding everything makes all 101,000 rows open, as in kit mode.
    tree.expandAll();
    tree.resize(500, 800);
    tree.show();
    waitExposed(tree);

    auto pass = [&](Qt::CheckState state) {
        QElapsedTimer timer;
        timer.start();
        // Children first, then the parent from counts read back from the model. With 100 children
        // all Checked, on = 100 gives Checked; all Unchecked gives Unchecked; any mix gives
        // PartiallyChecked.
        for (auto& [parent, children] : items) {
            int on = 0, off = 0;
            for (auto* child : children) {
                child->setCheckState(state);
                on += child->checkState() == Qt::Checked;
                off += child->checkState() == Qt::Unchecked;
            }
            const int n = static_cast<int>(children.size());
            parent->setCheckState(on == n ? Qt::Checked : off == n ? Qt::Unchecked : Qt::PartiallyChecked);
        }
        // The synchronous repaint falls inside the timed window, matching the repaint in the kit
        // pass's done handler.
        tree.viewport()->repaint();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    StallMeter meter;
    meter.start();
    const double tick = pass(Qt::Checked);
    // Draining events between the passes lets pending paints and the stall timer run, so they are
    // not counted in the next pass.
    QApplication::processEvents();
    const double untick = pass(Qt::Unchecked);
    QApplication::processEvents();
    print("tree", tick, untick, meter.stop());
    return 0;
}


// The flat category of the reload comparison: 100,000 files of varied sizes, every title matching "file".
kelvra::CategoryInformationPtr makeFlatCategory() {
    // 100,000 files sit directly under the category, with no folders.
    constexpr int kFlat = kFolders * kFiles;
    auto category = std::make_shared<kelvra::CategoryInformation>(
        0, 0, "flat", "", 0, "", 1, std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{},
        nullptr, std::any(), 0, false);
    for (int i = 0; i < kFlat; ++i) {
        auto file = record("file" + std::to_string(i), category, nullptr);
        // The size is 1 + (i × 7919) mod 100,000, which always lies between 1 and 100,000. For
        // example, i = 1 gives 7,920, and i = 13 gives 1 + 102,947 mod 100,000 = 2,948.
        file->size = 1 + (static_cast<std::int64_t>(i) * 7919) % kFlat;
        // Every third file (i = 0, 3, 6, …) starts ticked, so the reloaded list shows mixed
        // states.
        file->state = i % 3 == 0 ? 1 : 0;
        category->size += file->size;
        category->childrens.push_back(std::move(file));
    }
    return category;
}

// Adds reload_ms, and takes rows from the caller because filtering decides the count.
void printReload(const char* mode, int rows, double reloadMs, double tickMs, double untickMs, double stallMs) {
    std::printf("mode=%s\nrows=%d\nreload_ms=%.2f\ntick_ms=%.2f\nuntick_ms=%.2f\nstall_ms=%.2f\n", mode, rows,
                reloadMs, tickMs, untickMs, stallMs);
}

// The detail list: DetailInfoDD's reload (filter and size sort), the outline's reload and its first
// paint; then tick-all and untick-all through the Doing screen base with the list's own cells.
int runLists() {
    kit::MainQueuePump::install();
    const auto category = makeFlatCategory();
    DetailInfoDD list({}, 46, nullptr, nullptr);
    kit::OutlineView outline;
    outline.addTableColumn({QStringLiteral("detail"), 420});
    outline.setDataSource(&list);
    outline.setDelegate(&list);
    outline.resize(500, 800);
    outline.show();
    waitExposed(outline);

    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    // The keyword "file" matches every title, so the name filter keeps all rows and the timed
    // reload covers the full list.
    list.keyword = QStringLiteral("file");
    list.reloadData(category->childrens, true);
    outline.reloadData();
    outline.viewport()->repaint();
    // The reload time covers the data source's reload, the outline reload and one synchronous
    // paint.
    const double reload = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    FeatureDoingViewController screen;
    const auto node = std::make_shared<QVCategoryModel>(category);
    auto pass = [&](std::int64_t state) {
        bool done = false;
        QElapsedTimer passTimer;
        passTimer.start();
        screen.categoryCheckHandler(node, state, [&] {
            // Only the cells the list holds are refreshed, and null slots are skipped.
            for (const auto& cell : list.cells) {
                if (cell) cell->changeCheckState();
            }
            outline.viewport()->repaint();
            done = true;
        });
        waitInEventLoop([&] { return done; });
        return static_cast<double>(passTimer.nsecsElapsed()) / 1e6;
    };
    const double tick = pass(1);
    const double untick = pass(0);
    // rows is filteredData's size after the reload, not the 100,000 built.
    printReload("lists", static_cast<int>(list.filteredData.size()), reload, tick, untick, meter.stop());
    return 0;
}

// The peer: QTreeView over a QStandardItemModel refilled with the same rows (name with its check state,
// size), filtered the same way and sorted by size; then every row ticked and unticked.
int runTreeList() {
    const auto category = makeFlatCategory();
    QStandardItemModel model;
    // Sorting on UserRole compares the numeric size set below rather than the display text, by
    // which "9" would sort above "10".
    model.setSortRole(Qt::UserRole);
    QTreeView tree;
    tree.setModel(&model);
    tree.resize(500, 800);
    tree.show();
    waitExposed(tree);

    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    model.clear();
    const QString word = QStringLiteral("file");
    QList<QList<QStandardItem*>> rows;
    for (const auto& file : category->childrens) {
        const QString title = QString::fromStdString(file->title);
        // Drops rows with size ≤ 0 or without "file" in the title, ignoring case. Every
        // makeFlatCategory row passes, so 100,000 rows are built.
        if (file->size <= 0 || !title.contains(word, Qt::CaseInsensitive)) continue;
        auto* name = new QStandardItem(title);
        name->setCheckable(true);
        name->setCheckState(file->state == 1 ? Qt::Checked : Qt::Unchecked);
        auto* size = new QStandardItem(QString::number(file->size));
        size->setData(static_cast<qlonglong>(file->size), Qt::UserRole);
        rows.push_back({name, size});
    }
    // Rows are appended after all are built, then sorted descending by the size column.
    for (auto& row : rows) model.appendRow(row);
    model.sort(1, Qt::DescendingOrder);
    tree.viewport()->repaint();
    const double reload = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    auto pass = [&](Qt::CheckState state) {
        QElapsedTimer passTimer;
        passTimer.start();
        // The list is flat, so there are no parents to roll up.
        for (int row = 0; row < model.rowCount(); ++row) model.item(row, 0)->setCheckState(state);
        tree.viewport()->repaint();
        return static_cast<double>(passTimer.nsecsElapsed()) / 1e6;
    };
    const double tick = pass(Qt::Checked);
    QApplication::processEvents();
    const double untick = pass(Qt::Unchecked);
    QApplication::processEvents();
    printReload("treelist", model.rowCount(), reload, tick, untick, meter.stop());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform unless the caller chose one. This must happen before
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Without an argument the mode is kit; an unknown mode prints usage and returns 2.
    const char* mode = argc > 1 ? argv[1] : "kit";
    if (std::strcmp(mode, "tree") == 0) return runTree();
    if (std::strcmp(mode, "kit") == 0) return runKit();
    if (std::strcmp(mode, "lists") == 0) return runLists();
    if (std::strcmp(mode, "treelist") == 0) return runTreeList();
    std::fprintf(stderr, "usage: check_propagation kit|tree|lists|treelist\n");
    return 2;
}
