// walk-size [--stats] DIR...
// Walks the given roots with the engine's directory walk, keeping every item, and prints
// files<TAB>folders<TAB>bytes: the counts of kept files and folders and the sum of the files' sizes.
// With --stats, the record count and the peak resident memory go to standard error.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/DirectoryWalk.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

using namespace kelvra;
using platform::foundation::URL;

// Every argument except "--stats" becomes a root, so an unknown option is walked as a path;
// "--stats" may appear anywhere, and with no roots the program prints usage and exits 2.
int main(int argc, char** argv) {
    bool stats = false;
    std::vector<URL> roots;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stats") == 0) {
            stats = true;
        } else {
            roots.push_back(URL::fileURL(argv[i], true));
        }
    }
    if (roots.empty()) {
        std::fprintf(stderr, "usage: walk-size [--stats] DIR...\n");
        return 2;
    }
    // The walk takes its context from these two objects: the feature supplies the finder id passed
    // below, and the category carries the same roots that are walked.
    auto feature = std::make_shared<FeatureInformation>(1000, 0, "", "walk-size", "", std::vector<CategoryInformationPtr>{},
                                                        nullptr, std::any());
    auto category = std::make_shared<CategoryInformation>(0, 0, "walk-size", "", 0, "", 1, roots,
                                                          std::vector<FileInformationPtr>{}, feature, std::any(), 0, false);
    auto queue = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize, URLResourceKey::EffectiveIcon,
                                 URLResourceKey::IsDirectory, URLResourceKey::IsPackage};
    std::atomic<bool> finished{false};
    std::int64_t files = 0, folders = 0, bytes = 0;
    size_t records = 0;
    std::vector<FileInformationPtr> kept;
    std::atomic<std::int64_t> progressCalls{0};
    // The progress callback only counts its calls, the filter returns true so every item is kept,
    // and the completion callback sums the per-root totals, gathers every record into `kept` and
    // then raises `finished`.
    DirectoryWalk::getListFromUrls(
        feature, roots, 0, keys, platform::foundation::EnumerationOptions::None, feature->finderID,
        [&progressCalls](const std::string&, std::int64_t) { progressCalls.fetch_add(1); }, [](float) {},
        [](const URLResourceValues&, platform::foundation::DirectoryEnumerator*) { return true; },
        [&](DirectoryWalk::RecordsMap recordMap, DirectoryWalk::TotalsMap totals) {
            for (auto& [url, total] : totals) {
                files += total->fileNumber;
                folders += total->folderNumber;
                bytes += total->fileSize;
            }
            for (auto& [url, list] : recordMap) {
                records += list.size();
                kept.insert(kept.end(), list.begin(), list.end());
            }
            finished.store(true);
        },
        queue, category, true);
    // The main loop is turned until the completion has run, for at most an hour; if the limit
    // passes, the zero counts are printed.
    platform::dispatch::runMainUntil([&] { return finished.load(); }, std::chrono::hours(1));
    // Let the last progress batches arrive.
    platform::dispatch::runMainUntil([&] { return progressCalls.load() >= files + folders; }, std::chrono::seconds(10));
    std::printf("%lld\t%lld\t%lld\n", static_cast<long long>(files), static_cast<long long>(folders),
                static_cast<long long>(bytes));
    if (stats) {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in KiB here, so 51200 KiB over 100000 records prints about 524 bytes per
        // record; with no records the figure is 0.
        std::fprintf(stderr, "records %zu  peak RSS %ld KiB  %.0f bytes per record\n", records, usage.ru_maxrss,
                     records ? usage.ru_maxrss * 1024.0 / static_cast<double>(records) : 0.0);
    }
    return 0;
}
