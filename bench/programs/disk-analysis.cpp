// disk-analysis DIR
// Runs the disk analysis scan on DIR and prints one line per top-level child, "size<TAB>name",
// sorted by name, then "total<TAB>size". Sizes are logical sizes of files and links; folders add
// only what lies below them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/junk/DiskAnalysisService.h"
#include "platform/dispatch/Semaphore.h"

using namespace kelvra;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: disk-analysis DIR\n");
        return 2;
    }
    auto feature = std::make_shared<FeatureInformation>(9000, 1, "", "Disk analysis", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    auto dispatch = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    platform::dispatch::Semaphore finished(0);
    std::int64_t total = -1;
    DiskAnalysisService::scanDiskAnalysisService(
        feature, platform::foundation::URL::fileURL(argv[1], true), "pro", {}, {}, {},
        [&](const FeatureInformationPtr&, std::int64_t size) {
            total = size;
            finished.signal();
        },
        dispatch);
    finished.wait();
    const auto& root = feature->categoryInfo.back()->childrens.front();
    std::vector<std::pair<std::string, std::int64_t>> children;
    for (const auto& child : root->childrens) children.emplace_back(child->title, child->size);
    std::sort(children.begin(), children.end());
    for (const auto& [name, size] : children) std::printf("%lld\t%s\n", static_cast<long long>(size), name.c_str());
    std::printf("total\t%lld\n", static_cast<long long>(total));
    return 0;
}
