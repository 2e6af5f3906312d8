// similar-scan [--seed N] DIR [threshold]
// Runs the similar-image scan ("pro", threshold 3 unless given) on DIR with a fresh feature record
// and serial queue, pumps the main queue until the scan is done, and prints one line per group: its
// pictures' paths in byte order, tab-separated; lines sorted. Counts and seconds go to standard error.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/similar/SimilarScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

using kelvra::SimilarScanService;
using platform::foundation::URL;

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 2 && arguments[0] == "--seed") {
        SimilarScanService::setRunSeed(std::strtoull(arguments[1].c_str(), nullptr, 10));
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: similar-scan [--seed N] DIR [threshold]\n");
        return 2;
    }
    const std::int64_t threshold = arguments.size() == 2 ? std::atoll(arguments[1].c_str()) : 3;
    auto feature = std::make_shared<kelvra::FeatureInformation>(
        9000, 0, "", "similar-scan", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
    auto queue =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    std::atomic<bool> done{false};
    const auto started = std::chrono::steady_clock::now();
    SimilarScanService::scanSimilar(
        {URL::fileURL(arguments[0], true)}, feature, "pro", threshold, {}, {}, {},
        [&done](const kelvra::FeatureInformationPtr&, std::int64_t) { done = true; }, queue,
        platform::dispatch::QoS::Default);
    platform::dispatch::runMainUntil([&done] { return done.load(); }, std::chrono::hours(24));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::vector<std::string> lines;
    std::size_t pictures = 0;
    if (!feature->categoryInfo.empty()) {
        for (const auto& group : feature->categoryInfo.front()->childrens) {
            std::vector<std::string> paths;
            for (const auto& record : group->childrens) paths.push_back(record->url.path());
            std::sort(paths.begin(), paths.end());
            std::string line;
            for (const auto& path : paths) line += (line.empty() ? "" : "\t") + path;
            lines.push_back(line);
            pictures += paths.size();
        }
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    std::fprintf(stderr, "groups %zu, pictures in groups %zu, %.3f s\n", lines.size(), pictures, seconds);
    return 0;
}
