// The similar-image tool's thumbnails, outside the screens.
//
//   similar-thumbnails FILE...          per file: path<TAB>width<TAB>height<TAB>r,g,b (the loader's
//                                       thumbnail for a 150 × 150 box, its size and mean colour) or
//                                       path<TAB>- when it gives none; for a check against another decoder
//   similar-thumbnails --grid FILE...   shows the files as one group in the review screen's grid
//                                       (offscreen), scrolls it through until every thumbnail is
//                                       painted and prints seconds, the longest GUI stall and peak memory
//   similar-thumbnails --reload N       N groups of 3 pictures: reviewReload() to the painted screen,
//                                       then the same rows in a QTreeView over a QStandardItemModel
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoingViewController.h"
#include "Data&DD/PhotoCollectionInfoDD.h"
#include "Service/ScanService/SimilarImageFinderScanService.h"
#include "StallMeter.h"
#include "Util/ThumbnailLoader.h"
#include "View/PhotoCollection.h"
#include "View/PhotoCollectionView.h"
#include "engine/core/CategoryInformation.h"
#include "kit/MainQueuePump.h"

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
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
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

int reload(int count) {
    std::vector<kelvra::FileInformationPtr> groups;
    for (int g = 0; g < count; ++g) {
        std::vector<kelvra::FileInformationPtr> pictures;
        for (int i = 0; i < 3; ++i) pictures.push_back(record("/none/g" + std::to_string(g) + "-" + std::to_string(i) + ".jpg", i ? 1 : 0));
        groups.push_back(std::make_shared<kelvra::FileInformation>(-1, 1, 0, "group " + std::to_string(g), "",
                                                                   1000 + g, kelvra::Date{}, platform::foundation::URL(),
                                                                   "", true, false, std::any{}, pictures, nullptr, 1, 0, nullptr));
    }
    installResult(groups);
    FeaturesTabViewController* tabs = nullptr;
    SimilarImageDoingViewController* doing = showReview(tabs);
    StallMeter stall;
    stall.start();
    QElapsedTimer clock;
    clock.start();
    double cpu = threadCpuMs();
    doing->reviewReload();
    tabs->view()->repaint();
    const double ours = clock.nsecsElapsed() / 1e6;
    const double ourCpu = threadCpuMs() - cpu;
    const double ourStall = stall.stop();

    QTreeView tree;
    tree.resize(780, 520);
    tree.show();
    QApplication::processEvents();
    clock.restart();
    cpu = threadCpuMs();
    QStandardItemModel model;
    for (const auto& group : groups) {
        auto* row = new QStandardItem(QString::fromStdString(group->title));
        row->setCheckable(true);
        model.appendRow({row, new QStandardItem(QString::number(group->size))});
    }
    tree.setModel(&model);
    tree.repaint();
    const double theirs = clock.nsecsElapsed() / 1e6;
    const double theirCpu = threadCpuMs() - cpu;
    std::printf("reload\t%d groups\tours %.1f ms\tQTreeView %.1f ms\tratio %.2f\tstall %.1f ms\n", count, ours, theirs,
                ours / theirs, ourStall);
    std::printf("reload GUI thread CPU\tours %.1f ms\tQTreeView %.1f ms\tratio %.2f\n", ourCpu, theirCpu,
                ourCpu / std::max(theirCpu, 0.001));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kit::MainQueuePump::install();
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--grid")) return grid(args.mid(1));
    if (args.value(0) == QLatin1String("--reload")) return reload(args.value(1).toInt());
    return check(args);
}
