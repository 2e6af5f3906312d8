// similar-fingerprint [--stats] FILE...
// Fingerprints every file with the similar-image engine's difference hash, one global-queue job per
// file, and prints per argument, in order: path<TAB>hash<TAB>gray (the hash string of the 36-value
// fingerprint and the 42 gray samples, comma-separated), or path<TAB>- when the file gives nothing.
// With --stats, the file count, seconds and peak resident memory go to standard error.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/similar/BKTreeService.h"
#include "engine/similar/SimilarScanService.h"
#include "platform/dispatch/Dispatch.h"

using kelvra::SimilarScanService;
using platform::foundation::URL;

int main(int argc, char** argv) {
    bool stats = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stats") == 0)
            stats = true;
        else
            files.emplace_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: similar-fingerprint [--stats] FILE...\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::optional<SimilarScanService::Fingerprint>> results(files.size());
    std::atomic<std::size_t> finished{0};
    for (std::size_t k = 0; k < files.size(); ++k) {
        platform::dispatch::globalQueue()->async([&, k] {
            results[k] = SimilarScanService::getFingerprint(URL::fileURL(files[k], false),
                                                            SimilarScanService::AlgorithmEnum::DHA);
            finished.fetch_add(1);
        });
    }
    platform::dispatch::runMainUntil([&] { return finished.load() == files.size(); }, std::chrono::hours(24));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!results[k]) {
            std::printf("%s\t-\n", files[k].c_str());
            continue;
        }
        const auto& [fingerprint, gray, mean] = *results[k];
        std::string samples;
        for (std::size_t g = 0; g < gray.size(); ++g) samples += (g ? "," : "") + std::to_string(gray[g]);
        std::printf("%s\t%s\t%s\n", files[k].c_str(),
                    kelvra::BKTreeService::getHashString(fingerprint).c_str(), samples.c_str());
    }
    if (stats) {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "files %zu, %.3f s, peak resident %ld KiB\n", files.size(), seconds,
                     usage.ru_maxrss);
    }
    return 0;
}
