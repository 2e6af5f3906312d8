// Drives the uninstaller offscreen over the fixture that HOME, KELVRA_ROOT and the XDG variables name.
//   --scan  the scan driver from start() to scanDone(), and the longest GUI stall meanwhile
//   --kit   after a scan: the results screen's reviewReload(), choosing the largest application (its
//           items listed) and ticking it (its items listed again), to the painted screen
//   --tree  after a scan: the same two lists in QTreeViews over QStandardItemModels, the largest
//           application chosen and all its items ticked, to the painted screen
// Prints key=value lines; bench/uninstaller.sh runs the modes and prints the ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <cstring>
#include <functional>

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoingViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoneViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerHomeViewController.h"
#include "Data&DD/UninstallerInfoDD.h"
#include "KelvraVersion.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Service/ScanService/UninstallerScanService.h"
#include "StallMeter.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "WaitExposed.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/uninstall/UninstallScanService.h"
#include "kit/MainQueuePump.h"
#include "kit/TableView.h"
#include "platform/foundation/Bundle.h"
#include "EventWait.h"

namespace {

// Builds the record that the driver's factory hands back: three categories of kind App titled All,
// Unused and Leftovers, each with an engaged, empty childrenCateogry.
kelvra::FeatureInformationPtr uninstallerRecord() {
    auto feature = std::make_shared<kelvra::FeatureInformation>(
        9601, 1, "", "Uninstaller", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
    const char* titles[] = {"All", "Unused", "Leftovers"};
    for (std::int64_t k = 0; k < 3; ++k) {
        auto category = std::make_shared<kelvra::CategoryInformation>(
            0, k, titles[k], "", 0, "", static_cast<std::int64_t>(kelvra::CategoryInfomationKind::App),
            std::vector<platform::foundation::URL>{}, std::vector<kelvra::FileInformationPtr>{}, feature,
            std::any(), 0, false);
        category->childrenCateogry.emplace();
        feature->categoryInfo.push_back(category);
    }
    return feature;
}

// Sets done when the driver reports the end of the scan; the other callbacks are ignored.
struct Waiter : ScanServiceProtocol {
    bool done = false;
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool) override { done = true; }
};

// Runs a scan to its end; returns its time in milliseconds and the longest stall.
std::pair<double, double> scan(UninstallerScanService& driver) {
    Waiter waiter;
    driver.setScanDelegate(&waiter);
    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    driver.start();
    waitInEventLoop([&] { return waiter.done; });
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // The waiter lives on this function's stack, so the driver must not keep pointing at it after
    // the return.
    driver.setScanDelegate(nullptr);
    return {ms, meter.stop()};
}

// Appends a name and size row for each file, with the name checkable. The file's children are
// nested under the name item before that row is appended, to any depth.
void addRows(QStandardItem* parent, const std::vector<kelvra::FileInformationPtr>& files) {
    for (const auto& file : files) {
        QList<QStandardItem*> row{new QStandardItem(QString::fromStdString(file->title)),
                                  new QStandardItem(QString::number(file->size))};
        row[0]->setCheckable(true);
        addRows(row[0], file->childrens);
        parent->appendRow(row);
    }
}

// Ticks every descendant depth first; child(row) addresses column 0, the checkable name column.
void tickAll(QStandardItem* parent) {
    for (int row = 0; row < parent->rowCount(); ++row) {
        auto* child = parent->child(row);
        child->setCheckState(Qt::Checked);
        tickAll(child);
    }
}

int runKit(UninstallerScanService& driver) {
    FeaturesTabViewController container;
    auto* home = new UninstallerHomeViewController();
    auto* doing = new UninstallerDoingViewController();
    home->driver = &driver;
    doing->driver = &driver;
    container.addChildViewController(home);
    container.addChildViewController(doing);
    container.addChildViewController(new UninstallerDoneViewController());
    container.view()->resize(980, 640);
    container.view()->show();
    // Index 1 is the doing screen, the second child added above, so the results screen is the
    // visible one.
    container.setSelectedTabViewItemIndex(1);
    // Waiting for exposure before the meter and timer start keeps the first show out of the
    // measurement.
    waitExposed(*container.view());
    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    doing->reviewReload();
    doing->categorySelectAction(0);  // sorted by size, largest first
    // The tick comes once the chosen application's items are listed, as a user would see them first.
    waitInEventLoop([&] { return !doing->isListLoading(); });
    // The first row's cell in the left table. If it is not a category cell, the mode exits with 1.
    auto* cell = qobject_cast<CategoryInfoCellView*>(doing->leftTableView->view(0, 0, true));
    if (!cell) return 1;
    doing->categoryCheckAction(cell->checkButton);
    // The tick counts as done only when no check writes are pending, the check button is enabled
    // again and the item list has finished reloading.
    waitInEventLoop([&] {
        return doing->pendingCheckWrites() == 0 && cell->checkButton->isEnabled() && !doing->isListLoading();
    });
    // A synchronous repaint, so the measured time includes painting the final screen.
    container.view()->repaint();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Here rows is the size of the screen's category data.
    std::printf("mode=kit\nload_tick_ms=%.2f\nstall_ms=%.2f\nrows=%zu\n", ms, meter.stop(),
                doing->categoryInfoDD->data.size());
    return 0;
}

int runTree(UninstallerScanService& driver) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    QTreeView apps;
    QTreeView items;
    QStandardItemModel appModel;
    QStandardItemModel itemModel;
    layout->addWidget(&apps);
    layout->addWidget(&items, 1);
    window.resize(980, 640);
    window.show();
    waitExposed(window);
    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    // Sorts a copy, so the driver's own list keeps its order. The stable sort keeps applications
    // of equal size in the driver's order, largest first as in the kit screen.
    auto nodes = driver.categoryInformationModels;
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        return a->categoryInformation->size > b->categoryInformation->size;
    });
    for (const auto& node : nodes) {
        // Applications of size zero get no row in the application list.
        if (node->categoryInformation->size <= 0) continue;
        QList<QStandardItem*> row{new QStandardItem(QString::fromStdString(node->categoryInformation->title)),
                                  new QStandardItem(QString::number(node->categoryInformation->size))};
        row[0]->setCheckable(true);
        appModel.appendRow(row);
    }
    apps.setModel(&appModel);
    if (nodes.empty()) return 1;
    // Mirrors the kit path: the first (largest) application is chosen and ticked.
    apps.setCurrentIndex(appModel.index(0, 0));
    appModel.item(0)->setCheckState(Qt::Checked);
    // Lists the largest application's items, nested as the file records nest them.
    addRows(itemModel.invisibleRootItem(), nodes.front()->categoryInformation->childrens);
    items.setModel(&itemModel);
    // Ticking happens with the model already attached, so every check change reaches the view as
    // the user's tick would.
    tickAll(itemModel.invisibleRootItem());
    window.repaint();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Here rows counts the applications in the tree, not the items of the chosen one.
    std::printf("mode=tree\nload_tick_ms=%.2f\nstall_ms=%.2f\nrows=%d\n", ms, meter.stop(),
                appModel.rowCount());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs offscreen unless the environment already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "--scan";
    platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
    kit::MainQueuePump::install();
    // The regular folder list is installed before the scan starts.
    kelvra::UninstallScanService::setRegularFolderList(
        kelvra::UninstallScanService::getApplicationRegularFolder());
    const auto record = uninstallerRecord();
    // The driver's record factory returns the same record every time, so the results land in the
    // record built above.
    UninstallerScanService driver(UninstallerScanService::Engine::real(), [record] { return record; });
    // The scan runs in every mode; the kit and tree modes then show its results.
    const auto [scanMs, stallMs] = scan(driver);
    if (std::strcmp(mode, "--scan") == 0) {
        std::printf("mode=scan\nscan_ms=%.2f\nstall_ms=%.2f\napps=%zu\n", scanMs, stallMs,
                    driver.categoryInformationModels.size());
        return 0;
    }
    if (std::strcmp(mode, "--kit") == 0) return runKit(driver);
    if (std::strcmp(mode, "--tree") == 0) return runTree(driver);
    // An unknown mode is reported only after the scan has run, and the program exits with 2.
    std::fprintf(stderr, "usage: uninstaller-screens --scan | --kit | --tree\n");
    return 2;
}
