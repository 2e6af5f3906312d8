// duplicates-scan [--limit KIB] [-0] DIR...
// Runs the duplicate scan (version "pro", skip size 512 KiB unless given, the driver's kind table)
// over the folders and prints each group's copies as plain paths in raw bytes, one per line,
// sorted bytewise, a folder copy followed by "/"; groups are separated by an empty line and
// ordered by their first path. With -0 every path ends in NUL and every group in one more NUL.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FilesKind.h"
#include "engine/duplicate/DuplicateScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

using namespace kelvra;

int main(int argc, char** argv) {
    std::int64_t limit = 512;
    bool nulSeparated = false;
    std::vector<platform::foundation::URL> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--limit" && i + 1 < argc) {
            limit = std::strtoll(argv[++i], nullptr, 10);
        } else if (argument == "-0") {
            nulSeparated = true;
        } else {
            paths.push_back(platform::foundation::URL::fileURL(argument, true));
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: duplicates-scan [--limit KIB] [-0] DIR...\n");
        return 2;
    }
    DuplicateScanService::setLimitSize(limit);
    DuplicateScanService::setChildrenCateogryDict(
        {{0, "File"}, {1, "Folder"}, {2, "Document"}, {3, "Media"}, {4, "Picture"}, {5, "Other"}, {6, "Archive"}});
    auto feature = std::make_shared<FeatureInformation>(7, 1, "", "Duplicates", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    feature->categoryInfo.push_back(std::make_shared<CategoryInformation>(
        0, 0, "Duplicates", "", 0, "", 1, std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{},
        feature, std::any(), 0, false));
    auto dispatch = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    std::atomic<bool> finished{false};
    DuplicateScanService::scanDuplicate(
        feature, paths, "pro", {}, {}, {}, [&](const FeatureInformationPtr&, std::int64_t) { finished = true; },
        dispatch, platform::dispatch::QoS::UserInitiated);
    platform::dispatch::runMainUntil([&] { return finished.load(); }, std::chrono::hours(24));

    std::vector<std::vector<std::string>> groups;
    for (const auto& group : feature->categoryInfo.front()->childrens) {
        std::vector<std::string> copies;
        for (const auto& copy : group->childrens) {
            const bool folder = copy->fileKind != static_cast<std::int64_t>(FilesKind::File);
            copies.push_back(copy->url.path() + (folder ? "/" : ""));
        }
        std::sort(copies.begin(), copies.end());
        groups.push_back(std::move(copies));
    }
    std::sort(groups.begin(), groups.end());
    const char end = nulSeparated ? '\0' : '\n';
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0 && !nulSeparated) std::fputc('\n', stdout);
        for (const auto& path : groups[i]) {
            std::fwrite(path.data(), 1, path.size(), stdout);
            std::fputc(end, stdout);
        }
        if (nulSeparated) std::fputc('\0', stdout);
    }
    return 0;
}
