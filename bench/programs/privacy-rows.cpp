// privacy-rows [--search WORD] [--sort KEY DIRECTION]
// Scans HOME through the privacy scan driver and prints the results as the results screen lists
// them: category<TAB>title<TAB>records in the left order, then kind<TAB>title<TAB>records for the
// first row's kinds (searched and sorted as asked; default Size Descending).
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "Data&DD/PrivacyCategoryInfoDD.h"
#include "Data&DD/PrivacyDetailInfoDD.h"
#include "BuildBundle.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "kit/MainQueuePump.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// Scan delegate that only notes the end of the scan; the progress callbacks are ignored, and main
// polls finished while the main queue runs.
struct Done : ScanServiceProtocol {
    bool finished = false;
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool) override { finished = true; }
};

}  // namespace

int main(int argc, char** argv) {
    QString word;
    QString key = QStringLiteral("Size");
    QString direction = QStringLiteral("Descending");
    // Each option takes its values with it; an option short of values, or any other argument, ends
    // in usage and exit code 2. For example, "--sort Size" alone gives i + 2 == argc, so it fails.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc) {
            word = QString::fromUtf8(argv[++i]);
        } else if (std::strcmp(argv[i], "--sort") == 0 && i + 2 < argc) {
            key = QString::fromUtf8(argv[++i]);
            direction = QString::fromUtf8(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: privacy-rows [--search WORD] [--sort KEY DIRECTION]\n");
            return 2;
        }
    }
    // Offscreen unless the caller chose a platform; an empty variable counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kit::MainQueuePump::install();
    useBuildBundleWhenOutside();
    auto& driver = QVPrivacyScanService::shared();
    Done done;
    driver.setScanDelegate(&done);
    driver.start();
    // Waits at most ten minutes; when the time runs out, finished stays false and the exit code is
    // 1.
    platform::dispatch::runMainUntil([&] { return done.finished; }, std::chrono::minutes(10));
    if (!done.finished) {
        std::fprintf(stderr, "privacy-rows: the scan did not end\n");
        return 1;
    }
    // The left list, filled from the driver's category models; rows print in its order, with size
    // as the records column.
    PrivacyCategoryInfoDD left({}, 46, {});
    left.reloadData(driver.categoryInformationModels);
    for (const auto& row : left.data) {
        std::printf("category\t%s\t%lld\n", row->categoryInformation->title.c_str(),
                    static_cast<long long>(row->categoryInformation->size));
    }
    // With no categories there is no first row, so no kind lines are printed.
    if (left.data.empty()) return 0;
    PrivacyDetailInfoDD right({}, 46, nullptr, nullptr);
    right.keyword = word;
    right.sortBy = key;
    right.sortDirection = direction;
    // Only the first left row's kinds are used; filteredData holds them after keyword filtering
    // and sorting.
    right.reloadData(left.data.front()->categoryInformation->childrens, true);
    for (const auto& kind : right.filteredData) {
        std::printf("kind\t%s\t%zu\n", kind->title.c_str(), kind->childrens.size());
    }
    return 0;
}
