// Runs the large and old files scan driver headless on the home folder in HOME until scanDone and
// prints, tab-separated, `file<TAB>size<TAB>mtime<TAB>path` (mtime in whole seconds) for every file
// of "All" sorted by path, then `category<TAB>title<TAB>files<TAB>bytes` for each child category in
// order. Exits 1 when the scan ends interrupted or without a result. The rule catalogue comes from the
// bundle of the build the tool belongs to (<build>/Kelvra Virezar.app).
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Service/ScanService/LargeOldFilesScanService.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/Bundle.h"
#include "EventWait.h"

#include <filesystem>

namespace {

struct Waiter : ScanServiceProtocol {
    bool finished = false;
    bool interrupted = false;
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool isInterrupted) override {
        finished = true;
        interrupted = isInterrupted;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // Built outside the bundle: the catalogue is read from the bundle of the same build.
    const auto bundle = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "Kelvra Virezar.app";
    if (std::filesystem::exists(bundle)) platform::foundation::Bundle::setMainBundleRootForTesting(bundle.string());
    kit::MainQueuePump::install();
    Waiter waiter;
    auto& driver = LargeOldFilesScanService::shared();
    driver.setScanDelegate(&waiter);
    driver.start();
    waitInEventLoop([&] { return waiter.finished; });
    const auto all = driver.alllCategoryInformation;
    if (waiter.interrupted || !all) {
        std::fprintf(stderr, "large-old-scan: the scan ended without a result\n");
        return 1;
    }
    auto files = all->childrens;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a->url.path() < b->url.path(); });
    for (const auto& file : files) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(file->date.time_since_epoch()).count();
        std::printf("file\t%lld\t%lld\t%s\n", static_cast<long long>(file->size), static_cast<long long>(seconds),
                    file->url.path().c_str());
    }
    if (all->childrenCateogry) {
        for (const auto& category : *all->childrenCateogry) {
            std::printf("category\t%s\t%zu\t%lld\n", category->title.c_str(), category->childrens.size(),
                        static_cast<long long>(category->size));
        }
    }
    std::fflush(stdout);
    // The tree is left to the process's end.
    std::_Exit(0);
}
