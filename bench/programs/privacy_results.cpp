// privacy_results screen   scans HOME through the privacy scan driver, then on the results screen
//                          (offscreen, 780 x 600) times reviewReload() with Visit History expanded, and
//                          a left select-all untick then tick, each to the painted screen.
// privacy_results tree N   the same passes on QTreeView over QStandardItemModel with N checkable rows.
// privacy_results clean    scans HOME, ticks everything and cleans it through the clean driver, timed
//                          from the Clean click (the driver taking the ticked records, "take-ms").
// Each prints "name<TAB>ms" lines and "stall-ms<TAB>longest gap of a 5 ms timer on the GUI thread";
// the clean adds "gui-cpu-ms<TAB>the GUI thread's CPU time from the click to the end".
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyDoingViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyStoryboard.h"
#include "Service/CleanService/QVPrivacyCleanService.h"
#include "BuildBundle.h"
#include "StallMeter.h"
#include "Util/LogService.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "WaitExposed.h"
#include "kit/Builder.h"
#include "kit/MainQueuePump.h"
#include "platform/dispatch/Dispatch.h"

namespace {

struct Done : ScanServiceProtocol, CleanProtocol {
    bool scanned = false;
    bool cleaned = false;
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool) override { scanned = true; }
    void cleanPercent(float) override {}
    void cleanProgress(std::int64_t, const std::string&) override {}
    void cleanDone(bool) override { cleaned = true; }
};

// The longest GUI-thread stall while `work` runs and until `finished` turns true.
qint64 withStallWatch(const std::function<void()>& work, const std::function<bool()>& finished) {
    StallMeter meter;
    meter.start();
    work();
    // The loop sleeps between events as the application's does (the overload with a time limit never
    // sleeps): a spinning wait took a core from the work.
    while (!finished()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return static_cast<qint64>(meter.stop());
}

double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// CPU time of the calling thread: what the GUI thread itself spent, whatever the machine's load.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

bool scan(Done& done) {
    useBuildBundleWhenOutside();
    auto& driver = QVPrivacyScanService::shared();
    driver.setScanDelegate(&done);
    driver.start();
    platform::dispatch::runMainUntil([&] { return done.scanned; }, std::chrono::minutes(10));
    return done.scanned;
}

int runScreen() {
    Done done;
    if (!scan(done)) return 1;
    registerPrivacyStoryboard();
    QWidget window;
    window.resize(780, 600);
    auto* container = qobject_cast<FeaturesTabViewController*>(kit::Builder::shared().instantiateController(QStringLiteral("Privacy")));
    container->view()->setParent(&window);
    container->view()->setGeometry(0, 0, 780, 600);
    container->setSelectedTabViewItemIndex(1);
    window.show();
    waitExposed(window);
    auto* doing = qobject_cast<PrivacyDoingViewController*>(container->childViewControllers()[1]);
    QElapsedTimer timer;
    timer.start();
    const qint64 stall = withStallWatch(
        [&] {
            doing->reviewReload();
            if (doing->detailInfoDD) {
                for (const auto& kind : doing->detailInfoDD->filteredData) {
                    if (kind->title == "Visit History") doing->rightOutlineView->expandItem(DetailInfoDD::itemOf(kind));
                }
            }
            window.repaint();
        },
        [] { return true; });
    std::printf("reload-ms\t%.1f\nrows\t%d\n", msSince(timer), doing->rightOutlineView->numberOfRows());
    qint64 worst = stall;
    for (const char* pass : {"untick-ms", "tick-ms"}) {
        timer.restart();
        worst = std::max(worst, withStallWatch([&] { doing->leftSelectAllAction(); },
                                               [&] { return doing->pendingCheckWrites() == 0; }));
        window.repaint();
        std::printf("%s\t%.1f\n", pass, msSince(timer));
    }
    std::printf("stall-ms\t%lld\n", static_cast<long long>(worst));
    return 0;
}

int runTree(int rows) {
    QTreeView tree;
    tree.setHeaderHidden(true);
    tree.resize(780, 600);
    tree.show();
    waitExposed(tree);
    QStandardItemModel model;
    QElapsedTimer timer;
    timer.start();
    auto* group = new QStandardItem(QStringLiteral("Visit History"));
    group->setCheckable(true);
    group->setCheckState(Qt::Checked);
    for (int i = 0; i < rows; ++i) {
        auto* row = new QStandardItem(QStringLiteral("https://example.com/page/%1").arg(i));
        row->setCheckable(true);
        row->setCheckState(Qt::Checked);  // ticked, as a scan leaves our rows: the untick is real work
        group->appendRow(row);
    }
    model.appendRow(group);
    tree.setModel(&model);
    tree.expandAll();
    tree.viewport()->repaint();
    std::printf("reload-ms\t%.1f\nrows\t%d\n", msSince(timer), rows + 1);
    for (const auto& [pass, state] : {std::pair{"untick-ms", Qt::Unchecked}, std::pair{"tick-ms", Qt::Checked}}) {
        timer.restart();
        group->setCheckState(state);
        for (int i = 0; i < group->rowCount(); ++i) group->child(i)->setCheckState(state);
        tree.viewport()->repaint();
        std::printf("%s\t%.1f\n", pass, msSince(timer));
    }
    return 0;
}

int runClean() {
    Done done;
    if (!scan(done)) return 1;
    auto& driver = QVPrivacyScanService::shared();
    for (const auto& model : driver.categoryInformationModels) model->changeCheckState(std::int64_t{1});
    auto& cleaner = QVPrivacyCleanService::shared();
    cleaner.setCleanDelegate(&done);
    // The application has logged long before a clean: its log is not set up inside the timed part.
    LOG_INFO("privacy_results: clean of everything");
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    double takeMs = 0;
    // From the Clean click: the ticked records are taken on the GUI thread, then the clean runs.
    const qint64 stall = withStallWatch(
        [&] {
            cleaner.setCleanData(driver.categoryInformationModels);
            takeMs = msSince(timer);
            cleaner.startClean();
        },
        [&] { return done.cleaned; });
    const double cleanMs = msSince(timer);
    std::printf("clean-ms\t%.1f\ntake-ms\t%.1f\nerased\t%lld\nfailed\t%zu\nstall-ms\t%lld\ngui-cpu-ms\t%.1f\n", cleanMs,
                takeMs, static_cast<long long>(cleaner.cleanedFileCount), cleaner.errorFiles.size(),
                static_cast<long long>(stall), threadCpuMs() - cpuStart);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kit::MainQueuePump::install();
    if (argc == 2 && std::strcmp(argv[1], "screen") == 0) return runScreen();
    if (argc == 3 && std::strcmp(argv[1], "tree") == 0) return runTree(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "clean") == 0) return runClean();
    std::fprintf(stderr, "usage: privacy_results screen | tree N | clean\n");
    return 2;
}
