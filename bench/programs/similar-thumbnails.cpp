// The similar-image tool's thumbnails, outside the screens.
//
//   similar-thumbnails FILE...          per file: path<TAB>width<TAB>height<TAB>r,g,b (the loader's
//                                       thumbnail for a 150 × 150 box, its size and mean colour) or
//                                       path<TAB>- when it gives none; for a check against another decoder
//   similar-thumbnails --grid FILE...   shows the files as one group in the review screen's grid
//                                       (offscreen), scrolls it through until every thumbnail is
//                                       painted and prints seconds, the longest GUI stall and peak memory
//   similar-thumbnails --reload N       N groups of 3 pictures: reviewReload() to the painted screen
//                                       against the same rows in a QTreeView over a QStandardItemModel,
//                                       both warmed first, five rounds (ROUNDS=n for more) in alternating
//                                       order, medians
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoingViewController.h"
#include "Data&DD/PhotoCollectionInfoDD.h"
#include "Service/ScanService/SimilarImageFinderScanService.h"
#include "BuildBundle.h"
#include "StallMeter.h"
#include "Util/ThumbnailLoader.h"
#include "View/PhotoCollection.h"
#include "View/PhotoCollectionView.h"
#include "engine/core/CategoryInformation.h"
#include "kit/MainQueuePump.h"
#include "EventWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <sys/resource.h>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// CPU time of the calling (GUI) thread in ms: on a loaded machine the wall clock also counts waiting.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void pumpUntil(const std::function<bool()>& done) {
    waitInEventLoop(done);
}

kelvra::FileInformationPtr record(const std::string& path, std::int64_t state) {
    const auto url = platform::foundation::URL::fileURL(path, false);
    return std::make_shared<kelvra::FileInformation>(state, 1, 0, url.lastPathComponent(), "", 1000, kelvra::Date{}, url,
                                                     "", true, false, std::any{}, std::vector<kelvra::FileInformationPtr>{},
                                                     nullptr, 1, 0, nullptr);
}

// Puts `groups` into the scan driver as the result of a finished scan.
void installResult(std::vector<kelvra::FileInformationPtr> groups) {
    auto all = std::make_shared<kelvra::CategoryInformation>(-1, 1, "All", "", 0, "", 5,
                                                             std::vector<platform::foundation::URL>{},
                                                             std::move(groups), nullptr, std::any{}, 1, false);
    SimilarImageFinderScanService::shared().categoryInformationModels = {std::make_shared<QVCategoryModel>(all)};
}

int check(const QStringList& files) {
    for (const QString& file : files) {
        const QImage image = ThumbnailLoader::decode(file, QSize(150, 150));
        std::cout << file.toStdString() << '\t';
        if (image.isNull()) {
            std::cout << "-\n";
            continue;
        }
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < rgb.height(); ++y) {
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb pixel = rgb.pixel(x, y);
                r += qRed(pixel);
                g += qGreen(pixel);
                b += qBlue(pixel);
            }
        }
        const double n = double(rgb.width()) * rgb.height();
        std::cout << rgb.width() << '\t' << rgb.height() << '\t' << int(r / n + 0.5) << ',' << int(g / n + 0.5) << ','
                  << int(b / n + 0.5) << '\n';
    }
    return 0;
}

SimilarImageDoingViewController* showReview(FeaturesTabViewController*& tabs) {
    tabs = new FeaturesTabViewController();
    auto* doing = new SimilarImageDoingViewController();
    tabs->addChildViewController(doing);
    tabs->view()->resize(780, 520);
    tabs->view()->show();
    QApplication::processEvents();
    return doing;
}

int grid(const QStringList& files) {
    std::vector<kelvra::FileInformationPtr> pictures;
    for (const QString& file : files) pictures.push_back(record(file.toStdString(), 0));
    auto group = std::make_shared<kelvra::FileInformation>(-1, 1, 0, "group", "", 1000, kelvra::Date{},
                                                           platform::foundation::URL(), "", true, false, std::any{},
                                                           pictures, nullptr, 1, 0, nullptr);
    installResult({group});
    FeaturesTabViewController* tabs = nullptr;
    SimilarImageDoingViewController* doing = showReview(tabs);
    StallMeter stall;
    QElapsedTimer clock;
    stall.start();
    clock.start();
    const double cpuStart = threadCpuMs();
    doing->reviewReload();
    PhotoCollection* view = doing->rightCollectionView;
    QScrollBar* bar = view->verticalScrollBar();
    // Scrolls a screen at a time, each screen once all its thumbnails are painted.
    for (;;) {
        pumpUntil([&] {
            for (int i = 0; i < view->numberOfItems(); ++i) {
                auto* item = qobject_cast<PhotoCollectionView*>(view->itemAtIndex(i));
                if (item && item->view()->isVisible() && !item->hasPicture() && item->pictureView &&
                    item->pictureView->pixmap().isNull()) {
                    return false;
                }
            }
            return true;
        });
        view->viewport()->repaint();
        if (bar->value() >= bar->maximum()) break;
        bar->setValue(bar->value() + view->viewport()->height());
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = threadCpuMs() - cpuStart;
    const double stallMs = stall.stop();
    std::printf("grid\t%d\t%.3f s\tGUI thread CPU %.1f ms\tstall %.1f ms\tpeak %.1f MiB\tcache %.1f MiB\n", int(files.size()),
                seconds, cpu, stallMs, peakMiB(), ThumbnailLoader::shared().cacheBytes() / 1048576.0);
    return 0;
}

std::vector<kelvra::FileInformationPtr> makeGroups(int count) {
    std::vector<kelvra::FileInformationPtr> groups;
    for (int g = 0; g < count; ++g) {
        std::vector<kelvra::FileInformationPtr> pictures;
        for (int i = 0; i < 3; ++i) pictures.push_back(record("/none/g" + std::to_string(g) + "-" + std::to_string(i) + ".jpg", i ? 1 : 0));
        groups.push_back(std::make_shared<kelvra::FileInformation>(-1, 1, 0, "group " + std::to_string(g), "",
                                                                   1000 + g, kelvra::Date{}, platform::foundation::URL(),
                                                                   "", true, false, std::any{}, pictures, nullptr, 1, 0, nullptr));
    }
    return groups;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
    double stall = 0;
};

// The timed parts, kept out of line so a profiler can be pointed at them alone.
__attribute__((noinline)) void oursTimedPart(SimilarImageDoingViewController* doing, QWidget* screen) {
    doing->reviewReload();
    screen->repaint();
}

__attribute__((noinline)) void treeTimedPart(QTreeView& tree, QStandardItemModel& model,
                                             const std::vector<kelvra::FileInformationPtr>& groups) {
    for (const auto& group : groups) {
        auto* row = new QStandardItem(QString::fromStdString(group->title));
        row->setCheckable(true);
        model.appendRow({row, new QStandardItem(QString::number(group->size))});
    }
    tree.setModel(&model);
    tree.repaint();
}

// Each side gets a new screen (or tree) shown empty first, as the app shows the review screen before
// its result; then the timed part: the reload to the painted screen.
Timing reloadOurs(const std::vector<kelvra::FileInformationPtr>& groups) {
    installResult(groups);
    FeaturesTabViewController* tabs = nullptr;
    SimilarImageDoingViewController* doing = showReview(tabs);
    StallMeter stall;
    stall.start();
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuMs();
    oursTimedPart(doing, tabs->view());
    Timing t{clock.nsecsElapsed() / 1e6, threadCpuMs() - cpu, 0};
    t.stall = stall.stop();
    // Gone again, as the tree is: the next side does not start on memory this one still holds.
    delete tabs;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

Timing reloadTree(const std::vector<kelvra::FileInformationPtr>& groups) {
    QTreeView tree;
    tree.resize(780, 520);
    tree.show();
    QApplication::processEvents();
    StallMeter stall;
    stall.start();
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuMs();
    QStandardItemModel model;
    treeTimedPart(tree, model, groups);
    Timing t{clock.nsecsElapsed() / 1e6, threadCpuMs() - cpu, 0};
    t.stall = stall.stop();
    tree.setModel(nullptr);
    return t;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both sides are warmed first on a few rows (plugins, fonts, glyphs, styles: what the first screen of
// any kind pays), then timed over ROUNDS new screens, the order alternating each round so neither
// side always runs on the other's warm caches. Prints every round and the medians.
int reload(int count) {
    const auto groups = makeGroups(count);
    reloadOurs(makeGroups(3));
    reloadTree(makeGroups(3));
    const int kRounds = std::getenv("ROUNDS") ? std::atoi(std::getenv("ROUNDS")) : 5;
    std::vector<double> oursWall, oursCpu, oursStall, treeWall, treeCpu;
    for (int round = 0; round < kRounds; ++round) {
        Timing ours;
        Timing tree;
        if (round % 2 == 0) {
            ours = reloadOurs(groups);
            tree = reloadTree(groups);
        } else {
            tree = reloadTree(groups);
            ours = reloadOurs(groups);
        }
        std::printf("reload round %d (%s first)\tours %.1f ms (CPU %.1f, stall %.1f)\tQTreeView %.1f ms (CPU %.1f)\n", round + 1,
                    round % 2 == 0 ? "ours" : "QTreeView", ours.wall, ours.cpu, ours.stall, tree.wall, tree.cpu);
        oursWall.push_back(ours.wall);
        oursCpu.push_back(ours.cpu);
        oursStall.push_back(ours.stall);
        treeWall.push_back(tree.wall);
        treeCpu.push_back(tree.cpu);
    }
    const double ours = median(oursWall);
    const double theirs = median(treeWall);
    std::printf("reload\t%d groups\tours %.1f ms\tQTreeView %.1f ms\tratio %.2f\tstall %.1f ms (longest of %d rounds)\n", count, ours,
                theirs, ours / theirs, *std::max_element(oursStall.begin(), oursStall.end()), kRounds);
    std::printf("reload GUI thread CPU\tours %.1f ms\tQTreeView %.1f ms\tratio %.2f\t(medians of %d rounds)\n", median(oursCpu),
                median(treeCpu), median(oursCpu) / std::max(median(treeCpu), 0.001), kRounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The screens' style table (fonts, colours) comes from the bundle, as in the app.
    useBuildBundleWhenOutside();
    kit::MainQueuePump::install();
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--grid")) return grid(args.mid(1));
    if (args.value(0) == QLatin1String("--reload")) return reload(args.value(1).toInt());
    return check(args);
}
