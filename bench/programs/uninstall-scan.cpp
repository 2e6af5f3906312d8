// uninstall-scan [--leftovers | --match]
// Runs the uninstaller's two phases with "pro" on the HOME and KELVRA_ROOT given and prints, sorted,
// "app<TAB>identifier<TAB>path" per application and "item<TAB>application path<TAB>item path<TAB>size"
// per file record; --leftovers adds "leftover<TAB>name<TAB>path". --match prints only
// "match<TAB>application path<TAB>item path" for the related items (the candidate listing once, then
// the name test per application) and its time in milliseconds on standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/uninstall/AppMetadata.h"
#include "engine/uninstall/UninstallScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

using namespace kelvra;

namespace {

// Builds the feature record the scan fills: three categories titled All, Unused and Leftovers.
// Main later reads the applications from the first one's childrenCateogry.
FeatureInformationPtr uninstallerFeature() {
    auto feature = std::make_shared<FeatureInformation>(9100, 1, "", "Uninstaller", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    for (std::int64_t k = 0; k < 3; ++k) {
        auto category = std::make_shared<CategoryInformation>(0, k, k == 0 ? "All" : k == 1 ? "Unused" : "Leftovers",
                                                              "", 0, "", 6, std::vector<platform::foundation::URL>{},
                                                              std::vector<FileInformationPtr>{}, feature, std::any(),
                                                              0, false);
        // An engaged but empty list, so that main can dereference the first category's
        // childrenCateogry without checking it.
        category->childrenCateogry.emplace();
        feature->categoryInfo.push_back(category);
    }
    return feature;
}

// Returns an empty string when the metadata has no info for the path or the info has no
// identifier.
std::string identifierOf(const std::string& path) {
    const auto info = AppMetadata::shared()->info(path);
    return info && info->identifier ? *info->identifier : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const bool leftovers = argc == 2 && std::strcmp(argv[1], "--leftovers") == 0;
    const bool matchOnly = argc == 2 && std::strcmp(argv[1], "--match") == 0;
    // More than one argument, or a single one that is neither flag, prints the usage and exits
    // with 2.
    if (argc > 2 || (argc == 2 && !leftovers && !matchOnly)) {
        std::fprintf(stderr, "usage: uninstall-scan [--leftovers | --match]\n");
        return 2;
    }
    auto feature = uninstallerFeature();
    // One serial dispatch service is shared by the listing phase and every per-application item
    // scan.
    auto dispatch = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    std::mutex mutex;
    bool listed = false;
    // The listing callback may run on another thread, so listed is written and read only under the
    // mutex.
    UninstallScanService::scanUninstallerSoftware(
        feature, "pro", {}, {}, {},
        [&](const FeatureInformationPtr&, std::int64_t) {
            std::lock_guard lock(mutex);
            listed = true;
        },
        dispatch);
    // Runs the main queue until the listing callback has fired, for at most an hour.
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(mutex);
            return listed;
        },
        std::chrono::hours(1));

    // Flattens each application and then its copies (the application's own childrenCateogry) into
    // one list. Only the match mode uses it.
    std::vector<CategoryInformationPtr> apps;
    for (const auto& app : *feature->categoryInfo.front()->childrenCateogry) {
        apps.push_back(app);
        if (app->childrenCateogry)
            for (const auto& copy : *app->childrenCateogry) apps.push_back(copy);
    }
    std::vector<std::string> lines;
    if (matchOnly) {
        const auto start = std::chrono::steady_clock::now();
        // The candidate paths are listed once and fall inside the timed span, together with the
        // name test for every application.
        const std::vector<std::string> paths = UninstallScanService::getAllCommonPath();
        std::vector<std::pair<std::string, std::set<std::string>>> found;
        for (const auto& app : apps) {
            // front() requires each application to carry at least one URL; the first one is taken
            // as its path.
            const std::string path = app->urls.front().path();
            found.emplace_back(path, UninstallScanService::machAppInfoList(path, paths));
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "%lld\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        for (const auto& [app, items] : found)
            for (const auto& item : items) lines.push_back("match\t" + app + "\t" + item);
    } else {
        // Held as the optional the scan takes, so that no application copies the whole list.
        const std::optional<std::vector<std::string>> paths = UninstallScanService::getAllCommonPath();
        // This mode walks only the top-level applications, not their copies.
        for (const auto& app : *feature->categoryInfo.front()->childrenCateogry) {
            const std::string path = app->urls.front().path();
            lines.push_back("app\t" + identifierOf(path) + "\t" + path);
            // Fills app->childrens, which the loop below reads straight away.
            UninstallScanService::scanListFromApps(feature, app, {}, {}, {}, {}, paths, dispatch);
            for (const auto& file : app->childrens)
                lines.push_back("item\t" + path + "\t" + file->url.path() + "\t" + std::to_string(file->size));
        }
        if (leftovers) {
            for (const auto& category : UninstallScanService::getLeftoverAppPath(feature))
                for (const auto& file : category->childrens)
                    lines.push_back("leftover\t" + category->title + "\t" + file->url.path());
        }
    }
    // Sorting makes the output independent of the order in which the scans and threads delivered
    // their results.
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return 0;
}
