// Drives the large and old files review screen offscreen, with the application's bundle, over a made
// result of N files (half of them in "Archives", the largest category) and times, each to the painted
// screen: reviewReload() until "Archives" is listed, Select All of it, and one tick of a file's check
// box ("kit"); or the same rows in QTreeView over QSortFilterProxyModel/QStandardItemModel, sorted by
// size, refilled, all checked and one item checked ("tree"). Both tick the first row shown. A tick is timed twice: to the paint of
// what it changed (tick_ms, the paint Qt makes of the regions marked dirty) and to a forced repaint of
// the whole window (tick_full_ms), once the screen has settled after Select All. Prints key=value lines with the longest gap of a 5 ms GUI-thread
// timer; bench/large-old-review.sh runs both at 20,000 and 100,000 files and prints the ratios.
// Usage: large-old-review kit|tree FILES
#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoingViewController.h"
#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/TypeDD.h"
#include "Service/ScanService/LargeOldFilesScanService.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "KelvraVersion.h"
#include "StallMeter.h"
#include "Util/LogService.h"
#include "WaitExposed.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/Bundle.h"
#include "EventWait.h"

using kelvra::FileInformationPtr;

namespace {

const char* kRows[12] = {"Archives", "Pictures", "Movies", "Music", "Other", "1 Year Ago",
                         "1 Month Ago", "1 Week Ago", "Last Week", "Huge", "Average", "Small"};

kelvra::CategoryInformationPtr category(const std::string& title) {
    return std::make_shared<kelvra::CategoryInformation>(0, 0, title, "", 0, "", 5,
                                                         std::vector<platform::foundation::URL>{},
                                                         std::vector<FileInformationPtr>{}, nullptr, std::any{}, 0,
                                                         false);
}

// Files of 50 MiB and up; file i goes to one type (half to Archives), one age and one size category.
kelvra::CategoryInformationPtr makeResult(int count) {
    auto all = category("All");
    std::vector<kelvra::CategoryInformationPtr> children;
    for (const char* name : kRows) children.push_back(category(name));
    all->childrenCateogry = children;
    for (int i = 0; i < count; ++i) {
        const std::int64_t size = 52428801 + static_cast<std::int64_t>(i % 997) * 1048576;
        const std::string title = "large" + std::to_string(i) + ".dat";
        auto file = std::make_shared<kelvra::FileInformation>(
            0, i, 0, title, "", size, kelvra::Date{}, platform::foundation::URL::fileURL("/bench/" + title), "",
            true, false, std::any{}, std::vector<FileInformationPtr>{}, all, 1, 0, nullptr);
        all->childrens.push_back(file);
        for (int kind : {i % 2 == 0 ? 0 : 1 + i % 4, 5 + i % 4, 9 + i % 3}) {
            children[static_cast<std::size_t>(kind)]->childrens.push_back(file);
            children[static_cast<std::size_t>(kind)]->size += size;
        }
        all->size += size;
    }
    return all;
}

// A user's next click comes after a moment's idleness in the event loop, for either screen alike.
void pause() {
    QElapsedTimer idle;
    idle.start();
    waitInEventLoop([&] { return idle.elapsed() >= 50; });
}

double elapsed(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Paints what was marked dirty since the last paint, as the event loop's next pass would.
void paintChanged() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }

void print(const char* mode, int files, double reload, double selectAll, double tick, double tickFull, double stall) {
    std::printf("mode=%s\nfiles=%d\nreload_ms=%.2f\nselect_all_ms=%.2f\ntick_ms=%.2f\ntick_full_ms=%.2f\nstall_ms=%.2f\n",
                mode, files, reload, selectAll, tick, tickFull, stall);
}

int runKit(int files) {
    kit::MainQueuePump::install();
    LOG_INFO("large-old-review: {} files", files);  // the application's log is open long before this screen
    LargeOldFilesScanService::shared().alllCategoryInformation = makeResult(files);
    LargeAndOldFilesDoingViewController screen;
    screen.firstCategoryDelayMs = 0;
    QWidget* view = screen.view();
    view->resize(780, 600);
    view->show();
    waitExposed(*view);
    StallMeter meter;
    meter.start();

    QElapsedTimer timer;
    timer.start();
    screen.reviewReload();
    waitInEventLoop([&] {
        return screen.detailInfoDD && !screen.detailInfoDD->filteredData.empty() && !screen.listLoader.isLoading();
    });
    view->repaint();
    const double reload = elapsed(timer);

    timer.restart();
    screen.detailSelectAllAction(screen.detailSelectAllButton);
    view->repaint();
    const double selectAll = elapsed(timer);
    // The next click comes from a settled screen: the counts made aside after Select All have landed.
    waitInEventLoop([&] { return !screen.isCounting(); });
    pause();

    const auto tickFirstRow = [&] {
        auto* cell = qobject_cast<DetailInfoCellView*>(screen.detailOutlineTable->view(0, 0, true));
        if (cell && cell->checkBtn) screen.detailCheckAction(cell->checkBtn);
    };
    paintChanged();
    timer.restart();
    tickFirstRow();
    paintChanged();
    const double tick = elapsed(timer);
    timer.restart();
    tickFirstRow();
    view->repaint();
    const double tickFull = elapsed(timer);
    print("kit", files, reload, selectAll, tick, tickFull, meter.stop());
    std::fflush(stdout);
    std::_Exit(0);
}

int runTree(int files) {
    const auto all = makeResult(files);
    const auto& archives = (*all->childrenCateogry)[0]->childrens;
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(Qt::UserRole);
    QTreeView tree;
    tree.setModel(&proxy);
    tree.setSortingEnabled(true);
    tree.resize(780, 600);
    tree.show();
    waitExposed(tree);
    StallMeter meter;
    meter.start();

    QElapsedTimer timer;
    timer.start();
    model.clear();
    model.setColumnCount(2);
    for (const auto& file : archives) {
        auto* name = new QStandardItem(QString::fromStdString(file->title));
        name->setCheckable(true);
        name->setData(static_cast<qlonglong>(file->size), Qt::UserRole);
        auto* size = new QStandardItem(QString::number(file->size));
        size->setData(static_cast<qlonglong>(file->size), Qt::UserRole);
        model.appendRow({name, size});
    }
    tree.sortByColumn(1, Qt::DescendingOrder);
    tree.repaint();
    const double reload = elapsed(timer);

    timer.restart();
    for (int row = 0; row < model.rowCount(); ++row) model.item(row, 0)->setCheckState(Qt::Checked);
    tree.repaint();
    const double selectAll = elapsed(timer);

    pause();
    // The row a user ticks is one they see: the first row of the sorted view, as the kit screen's.
    QStandardItem* shown = model.itemFromIndex(proxy.mapToSource(proxy.index(0, 0)));
    paintChanged();
    timer.restart();
    shown->setCheckState(Qt::Unchecked);
    paintChanged();
    const double tick = elapsed(timer);
    timer.restart();
    shown->setCheckState(Qt::Checked);
    tree.repaint();
    const double tickFull = elapsed(timer);
    print("tree", files, reload, selectAll, tick, tickFull, meter.stop());
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "kit") != 0 && std::strcmp(argv[1], "tree") != 0)) {
        std::fprintf(stderr, "usage: large-old-review kit|tree FILES\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // The screen's styles and pictures, as the application has them.
    if (!platform::foundation::Bundle::main().resourcePath("Feature", "plist")) {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
    }
    const int files = std::atoi(argv[2]);
    return std::strcmp(argv[1], "kit") == 0 ? runKit(files) : runTree(files);
}
