// system-junk-screen screen|tree
// Scans the current HOME with the system junk driver (untimed), then, offscreen:
//   screen: the results screen's reviewReload() to the painted screen (the largest category selected and
//           its entry list loaded),
//           then Deselect All and Select All, each to its last handler and the redrawn screen;
//   tree:   QTreeView over a QStandardItemModel filled with the largest category's entries as
//           checkable rows, to the painted view, then every row unticked and ticked, each repainted.
// Prints mode, rows, reload_ms, untick_ms, tick_ms, stall_ms (the longest gap of a 5 ms timer on the
// GUI thread over the whole run), stall_cpu_ms (the GUI thread's own CPU time in that gap: on a busy
// machine the rest of the gap is spent waiting for a processor) and busy_cpu_ms (the most CPU time the
// GUI thread spent between two ticks: about the longest stall on an idle machine) as key=value lines;
// bench/system-junk.sh runs both. While it waits for the screen, the GUI thread sleeps in its event loop as the program's does.
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoingViewController.h"
#include "Data&DD/CategoryInfoDD.h"
#include "KelvraVersion.h"
#include "Service/ScanService/SystemJunkScanService.h"
#include "Util/LogService.h"
#include "View/CheckButton.h"
#include "View/MyOutlineView.h"
#include "WaitExposed.h"
#include "kit/MainQueuePump.h"
#include "kit/TableView.h"
#include "platform/foundation/Bundle.h"
#include "EventWait.h"

namespace {

class StallMeter {
public:
    StallMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            tick();
        });
        clock_.start();
        lastCpu_ = threadCpuNs();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        tick();
        return static_cast<double>(longest_) / 1e6;
    }
    double longestCpuMs() const { return static_cast<double>(longestCpu_) / 1e6; }
    double busiestCpuMs() const { return static_cast<double>(busiestCpu_) / 1e6; }

private:
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestCpu_ = cpu - lastCpu_;
        }
        busiestCpu_ = std::max(busiestCpu_, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longestCpu_ = 0;
    qint64 busiestCpu_ = 0;
};

class Waiter : public ScanServiceProtocol {
public:
    bool finished = false;
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool) override { finished = true; }
};

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void print(const char* mode, std::size_t rows, double reload, double untick, double tick, StallMeter& meter) {
    const double stall = meter.stop();
    std::printf("mode=%s\nrows=%zu\nreload_ms=%.2f\nuntick_ms=%.2f\ntick_ms=%.2f\nstall_ms=%.2f\nstall_cpu_ms=%.2f\n"
                "busy_cpu_ms=%.2f\n",
                mode, rows, reload, untick, tick, stall, meter.longestCpuMs(), meter.busiestCpuMs());
}

kelvra::CategoryInformationPtr largestCategory() {
    kelvra::CategoryInformationPtr largest;
    for (const auto& node : SystemJunkScanService::shared().categoryInformationModels) {
        if (!largest || node->categoryInformation->childrens.size() > largest->childrens.size()) {
            largest = node->categoryInformation;
        }
    }
    return largest;
}

int runScreen(StallMeter& meter) {
    SystemScanDoingViewController doing;
    QWidget* view = doing.view();
    view->resize(780, 600);
    view->show();
    waitExposed(*view);

    QElapsedTimer timer;
    timer.start();
    doing.reviewReload();
    while (doing.isListLoading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    doing.leftTableView->viewport()->repaint();
    doing.rightOutlineView->viewport()->repaint();
    const double reload = msSince(timer);

    auto pass = [&] {
        QElapsedTimer passTimer;
        passTimer.start();
        doing.leftSelectAllBtn->click();
        while (doing.pendingCheckWrites() > 0 || doing.isListLoading()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        doing.rightOutlineView->viewport()->repaint();
        return msSince(passTimer);
    };
    const double untick = pass();  // every category starts ticked: the button reads Deselect All
    const double tick = pass();
    print("screen", largestCategory()->childrens.size(), reload, untick, tick, meter);
    return 0;
}

int runTree(StallMeter& meter) {
    const auto category = largestCategory();
    QStandardItemModel model;
    QTreeView tree;
    tree.setModel(&model);
    tree.resize(780, 600);
    tree.show();
    waitExposed(tree);

    QElapsedTimer timer;
    timer.start();
    QList<QList<QStandardItem*>> rows;
    for (const auto& file : category->childrens) {
        auto* name = new QStandardItem(QString::fromStdString(file->title));
        name->setCheckable(true);
        name->setCheckState(file->state == 1 ? Qt::Checked : Qt::Unchecked);
        rows.push_back({name, new QStandardItem(QString::number(file->size))});
    }
    for (auto& row : rows) model.appendRow(row);
    tree.viewport()->repaint();
    const double reload = msSince(timer);

    auto pass = [&](Qt::CheckState state) {
        QElapsedTimer passTimer;
        passTimer.start();
        for (int row = 0; row < model.rowCount(); ++row) model.item(row, 0)->setCheckState(state);
        tree.viewport()->repaint();
        return msSince(passTimer);
    };
    const double untick = pass(Qt::Unchecked);
    const double tick = pass(Qt::Checked);
    print("tree", static_cast<std::size_t>(model.rowCount()), reload, untick, tick, meter);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "screen") != 0 && std::strcmp(argv[1], "tree") != 0)) {
        std::fprintf(stderr, "usage: system-junk-screen screen|tree\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kit::MainQueuePump::install();
    LogService();  // the program sets its log up at launch, long before a results screen shows
    if (!platform::foundation::Bundle::main().resourcePath("Feature", "plist")) {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
    }
    Waiter waiter;
    SystemJunkScanService::shared().setScanDelegate(&waiter);
    SystemJunkScanService::shared().start();
    waitInEventLoop([&] { return waiter.finished; });
    if (!largestCategory() || largestCategory()->childrens.empty()) {
        std::fprintf(stderr, "system-junk-screen: the scan found nothing under HOME\n");
        return 1;
    }
    StallMeter meter;
    return std::strcmp(argv[1], "screen") == 0 ? runScreen(meter) : runTree(meter);
}
