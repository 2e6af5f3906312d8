// system-junk-scan
// Runs the system junk scan driver headless over the current HOME (and KELVRA_ROOT) with the built
// bundle's catalogue and prints "size<TAB>items<TAB>title" per non-empty category, sorted by title,
// then "total<TAB>bytes". The scan's time in milliseconds goes to standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "KelvraVersion.h"
#include "Service/ScanService/SystemJunkScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"

namespace {

// Records the end of the scan for main's wait loop: once the driver calls scanDone, finished stays
// true and interrupted keeps the driver's flag. The other callbacks do nothing.
class Waiter : public ScanServiceProtocol {
public:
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

int main(int argc, char**) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: system-junk-scan\n");
        return 2;
    }
    // If the bundle as found has no Feature plist resource, the built bundle's directory becomes
    // the main bundle root, so the scan still finds its catalogue when run from outside an
    // installed bundle.
    if (!platform::foundation::Bundle::main().resourcePath("Feature", "plist")) {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
    }
    SystemJunkScanService& driver = SystemJunkScanService::shared();
    Waiter waiter;
    driver.setScanDelegate(&waiter);
    const auto started = std::chrono::steady_clock::now();
    driver.start();
    // Runs the main queue until scanDone has set finished, giving up after an hour. The check
    // below tells that timeout apart from a real finish.
    platform::dispatch::runMainUntil([&] { return waiter.finished; }, std::chrono::hours(1));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (!waiter.finished || waiter.interrupted) {
        std::fprintf(stderr, "system-junk-scan: the scan did not finish\n");
        return 1;
    }
    std::vector<std::tuple<std::string, std::int64_t, std::size_t>> rows;
    for (const auto& node : driver.categoryInformationModels) {
        const auto& category = node->categoryInformation;
        // Categories of size zero are left out of the rows, but the total printed below is the
        // driver's own counter, not a sum of these rows.
        if (category->size > 0) {
            rows.emplace_back(category->title, category->size, category->childrens.size());
        }
    }
    // Tuples compare by title first, then by size and item count, which gives the title order the
    // output promises.
    std::sort(rows.begin(), rows.end());
    for (const auto& [title, size, items] : rows) {
        std::printf("%lld\t%zu\t%s\n", static_cast<long long>(size), items, title.c_str());
    }
    std::printf("total\t%lld\n", static_cast<long long>(driver.scanedTotalAmount));
    std::fprintf(stderr, "scan_ms\t%lld\n", static_cast<long long>(elapsed.count()));
    return 0;
}
