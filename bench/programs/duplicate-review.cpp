// Drives the duplicate finder's review screen offscreen over a made result of COPIES copies in GROUPS
// groups (groups of two and three, every group under "All" and one kind) and times, each to the
// painted screen: reviewReload() until "All" is listed, Auto Select on "All" until the count line
// shows the ticks, Deselect All until it is applied, and one group's tick until the count line
// follows ("kit"); or the same two-level rows in QTreeView over QStandardItemModel with tri-state
// parents, auto-select by setCheckState item by item, and the count worked out by walking the model
// ("tree"). Prints key=value lines with the longest gap of a 5 ms GUI-thread timer, over the whole
// run and within each step (which step stalls); bench/duplicate-review.sh runs both and prints the ratios.
// Usage: duplicate-review kit|tree [COPIES GROUPS]   (default 100000 40000)
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoingViewController.h"
#include "Data&DD/DuplicateCategoryInfoDD.h"
#include "Data&DD/DuplicateDetailInfoDD.h"
#include "Service/ScanService/DuplicateFinderScanSerive.h"
#include "StallMeter.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "WaitExposed.h"
#include "kit/MainQueuePump.h"
#include "kit/TextField.h"
#include "EventWait.h"

using kelvra::FileInformationPtr;

namespace {

const char* kKinds[6] = {"Folder", "Document", "Media", "Picture", "Other", "Archive"};

kelvra::CategoryInformationPtr category(const std::string& title) {
    return std::make_shared<kelvra::CategoryInformation>(0, 0, title, "", 0, "", 1,
                                                         std::vector<platform::foundation::URL>{},
                                                         std::vector<FileInformationPtr>{}, nullptr, std::any{}, 1,
                                                         false);
}

FileInformationPtr record(const std::string& title, std::int64_t size, const std::string& path) {
    return std::make_shared<kelvra::FileInformation>(
        0, 0, 0, title, "", size, kelvra::Date{},
        path.empty() ? platform::foundation::URL::fileURL("", false) : platform::foundation::URL::fileURL(path), "",
        true, false, std::any{}, std::vector<FileInformationPtr>{}, nullptr, 1, 0, nullptr);
}

// Groups of three first (as many as make the copies add up), then groups of two.
kelvra::CategoryInformationPtr makeResult(int copies, int groups) {
    auto all = category("All");
    std::vector<kelvra::CategoryInformationPtr> kinds;
    for (const char* name : kKinds) kinds.push_back(category(name));
    all->childrenCateogry = kinds;
    const int triples = copies - 2 * groups;
    for (int g = 0; g < groups; ++g) {
        const std::int64_t size = 524289 + static_cast<std::int64_t>(g % 997) * 4096;
        const std::string title = "copy" + std::to_string(g) + ".dat";
        auto group = record(title, 0, "");
        group->parentCategoryInfo = all;
        group->setFinderID(g);
        for (int c = 0; c < (g < triples ? 3 : 2); ++c) {
            auto copy = record(title, size, "/bench/" + std::to_string(c) + "/" + title);
            copy->parentFileInfo = group;
            group->childrens.push_back(copy);
            group->size += size;
        }
        all->childrens.push_back(group);
        all->size += group->size;
        auto& kind = kinds[static_cast<std::size_t>(1 + g % 5)];
        kind->childrens.push_back(group);
        kind->size += group->size;
    }
    return all;
}

double elapsed(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// A step's time and the longest GUI-thread gap within it.
struct Step {
    double ms = 0;
    double stallMs = 0;
};

void print(const char* mode, int copies, int groups, const Step& reload, const Step& autoSelect,
           const Step& deselect, const Step& tick, double stall) {
    std::printf("mode=%s\ncopies=%d\ngroups=%d\nreload_ms=%.2f\nauto_select_ms=%.2f\ndeselect_ms=%.2f\n"
                "tick_ms=%.2f\nstall_ms=%.2f\nreload_stall_ms=%.2f\nauto_select_stall_ms=%.2f\n"
                "deselect_stall_ms=%.2f\ntick_stall_ms=%.2f\n",
                mode, copies, groups, reload.ms, autoSelect.ms, deselect.ms, tick.ms, stall, reload.stallMs,
                autoSelect.stallMs, deselect.stallMs, tick.stallMs);
    std::fflush(stdout);
}

// Times `run` and the longest GUI-thread gap while it runs (the whole run's meter keeps going).
Step measure(const std::function<void()>& run) {
    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    run();
    Step step;
    step.ms = elapsed(timer);
    step.stallMs = meter.stop();
    return step;
}

void pumpUntil(const std::function<bool()>& done) {
    waitInEventLoop(done);
}

int runKit(int copies, int groups) {
    kit::MainQueuePump::install();
    const auto all = makeResult(copies, groups);
    auto& scanner = DuplicateFinderScanSerive::shared();
    scanner.scanResult = all;
    scanner.categoryInformationModels = DuplicateFinderScanSerive::publishable(all);
    DuplicateFinderDoingViewController screen;
    QWidget* view = screen.view();
    view->resize(780, 600);
    view->show();
    waitExposed(*view);
    StallMeter meter;
    meter.start();

    const Step reload = measure([&] {
        screen.reviewReload();
        pumpUntil([&] { return screen.detailInfoDD && !screen.detailInfoDD->filteredData.empty(); });
        view->repaint();
    });

    QString before = screen.countLabel->stringValue();
    const Step autoSelect = measure([&] {
        screen.autoSelectAction();
        pumpUntil([&] { return screen.pendingCheckWrites() == 0 && screen.countLabel->stringValue() != before; });
        view->repaint();
    });

    before = screen.countLabel->stringValue();
    const Step deselect = measure([&] {
        screen.deselectAction();
        pumpUntil([&] { return screen.pendingCheckWrites() == 0 && screen.countLabel->stringValue() != before; });
        view->repaint();
    });

    before = screen.countLabel->stringValue();
    auto* cell = qobject_cast<DetailInfoCellView*>(screen.rightOutlineView->view(0, 0, true));
    const Step tick = measure([&] {
        if (cell && cell->checkBtn) screen.detailCheckAction(cell->checkBtn);
        pumpUntil([&] { return screen.pendingCheckWrites() == 0 && screen.countLabel->stringValue() != before; });
        view->repaint();
    });
    print("kit", copies, groups, reload, autoSelect, deselect, tick, meter.stop());
    std::_Exit(0);
}

// The count line of the peer: ticked copies and their bytes, by walking the model.
QString countOf(QStandardItemModel& model) {
    qint64 ticked = 0;
    qint64 bytes = 0;
    qint64 all = 0;
    for (int g = 0; g < model.rowCount(); ++g) {
        QStandardItem* group = model.item(g, 0);
        for (int c = 0; c < group->rowCount(); ++c) {
            ++all;
            if (group->child(c, 0)->checkState() == Qt::Checked) {
                ++ticked;
                bytes += group->child(c, 0)->data(Qt::UserRole).toLongLong();
            }
        }
    }
    return QString::number(ticked) + QStringLiteral(" / ") + QString::number(all) + QLatin1Char('\n') +
           QString::number(bytes);
}

int runTree(int copies, int groups) {
    const auto all = makeResult(copies, groups);
    QStandardItemModel model;
    QTreeView tree;
    tree.setModel(&model);
    tree.resize(780, 600);
    tree.show();
    waitExposed(tree);
    StallMeter meter;
    meter.start();

    QString count;
    const Step reload = measure([&] {
        model.clear();
        model.setColumnCount(2);
        for (const auto& group : all->childrens) {
            auto* name = new QStandardItem(QString::fromStdString(group->title));
            name->setCheckable(true);
            name->setAutoTristate(true);
            auto* size = new QStandardItem(QString::number(group->size));
            for (const auto& copy : group->childrens) {
                auto* copyName = new QStandardItem(QString::fromStdString(copy->url.path()));
                copyName->setCheckable(true);
                copyName->setData(static_cast<qlonglong>(copy->size), Qt::UserRole);
                name->appendRow({copyName, new QStandardItem(QString::number(copy->size))});
            }
            model.appendRow({name, size});
        }
        count = countOf(model);
        tree.repaint();
    });

    const Step autoSelect = measure([&] {
        for (int g = 0; g < model.rowCount(); ++g) {
            QStandardItem* group = model.item(g, 0);
            for (int c = 1; c < group->rowCount(); ++c) group->child(c, 0)->setCheckState(Qt::Checked);
        }
        count = countOf(model);
        tree.repaint();
    });

    const Step deselect = measure([&] {
        for (int g = 0; g < model.rowCount(); ++g) {
            QStandardItem* group = model.item(g, 0);
            group->setCheckState(Qt::Unchecked);
            for (int c = 0; c < group->rowCount(); ++c) group->child(c, 0)->setCheckState(Qt::Unchecked);
        }
        count = countOf(model);
        tree.repaint();
    });

    const Step tick = measure([&] {
        model.item(0, 0)->setCheckState(Qt::Checked);
        count = countOf(model);
        tree.repaint();
    });
    print("tree", copies, groups, reload, autoSelect, deselect, tick, meter.stop());
    std::_Exit(count.isEmpty() ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc != 2 && argc != 4) || (std::strcmp(argv[1], "kit") != 0 && std::strcmp(argv[1], "tree") != 0)) {
        std::fprintf(stderr, "usage: duplicate-review kit|tree [COPIES GROUPS]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const int copies = argc == 4 ? std::atoi(argv[2]) : 100000;
    const int groups = argc == 4 ? std::atoi(argv[3]) : 40000;
    if (groups < 1 || copies < 2 * groups || copies > 3 * groups) {
        std::fprintf(stderr, "COPIES must lie between 2 and 3 times GROUPS\n");
        return 2;
    }
    return std::strcmp(argv[1], "kit") == 0 ? runKit(copies, groups) : runTree(copies, groups);
}
