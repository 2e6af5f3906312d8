// list-rows DIR KEY DIRECTION [WORD]
// Makes a category of DIR's entries with the engine's walk (as the system junk scan lists a cache
// folder: each entry once, folders with their whole size), runs it through the detail list's filter and
// sort, and prints the top-level rows in display order as size<TAB>icon-theme name<TAB>title.
#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "Data&DD/DetailInfoDD.h"
#include "Util/FileIcon.h"
#include "engine/core/DirectoryWalk.h"
#include "engine/junk/SystemScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

using namespace kelvra;
using platform::foundation::URL;

int main(int argc, char** argv) {
    // DIR, KEY and DIRECTION are required and WORD is optional, so three or four arguments; any
    // other count prints the usage and exits 2.
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: list-rows DIR KEY DIRECTION [WORD]\n");
        return 2;
    }
    // Runs without a display by default, but a platform the caller has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::vector<URL> roots{URL::fileURL(argv[1], true)};
    auto feature = std::make_shared<FeatureInformation>(1001, 0, "", "list-rows", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    auto category = std::make_shared<CategoryInformation>(0, 0, "list-rows", "", 0, "", 1, roots,
                                                          std::vector<FileInformationPtr>{}, feature, std::any(), 0, false);
    auto queue = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize, URLResourceKey::EffectiveIcon,
                                 URLResourceKey::IsDirectory, URLResourceKey::IsPackage};
    // The records are written in the completion before this flag is stored, and read only after it
    // is seen true, so the atomic store and load also make the records visible to the main thread.
    std::atomic<bool> finished{false};
    std::vector<FileInformationPtr> records;
    DirectoryWalk::getListFromUrls(
        feature, roots, 0, keys, platform::foundation::EnumerationOptions::None, feature->finderID,
        [](const std::string&, std::int64_t) {}, [](float) {}, &SystemScanService::systemCacheFilter,
        [&](DirectoryWalk::RecordsMap recordMap, DirectoryWalk::TotalsMap) {
            // Every list of the map is appended into one flat vector, in the map's iteration
            // order.
            for (auto& [url, list] : recordMap) records.insert(records.end(), list.begin(), list.end());
            finished.store(true);
        },
        queue, category, true);
    // Pumps the main queue until the walk's completion has run, for at most an hour; if the hour
    // passes first, the list below is built from whatever the records hold then.
    platform::dispatch::runMainUntil([&] { return finished.load(); }, std::chrono::hours(1));

    DetailInfoDD list({}, 46, nullptr, nullptr);
    list.sortBy = QString::fromLocal8Bit(argv[2]);
    list.sortDirection = QString::fromLocal8Bit(argv[3]);
    list.keyword = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    // After this call, filteredData holds the top-level rows that pass the keyword, in KEY and
    // DIRECTION order, and the loop prints them.
    list.reloadData(records, true);
    for (const auto& row : list.filteredData) {
        // The icon column is the theme name FileIcon picks from the record's icon and path.
        std::printf("%lld\t%s\t%s\n", static_cast<long long>(row->size),
                    FileIcon::themeName(row->icon, row->url.path()).toStdString().c_str(), row->title.c_str());
    }
    return 0;
}
