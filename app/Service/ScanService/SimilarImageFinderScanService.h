#pragma once

#include "Service/ScanService/RootScanService/RootScanService.h"
#include "engine/core/FileInformation.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The similar-image tool's scan driver: the engine's similar-picture search over the chosen folders at
// the user's similarity level (read at every start), into the catalogue's similar-photo record. Main
// thread only, like its base: the engine's reports hop to the main queue and are dropped when they
// belong to an earlier start. Each accepted start sends beforeScan() at once and ends with exactly one
// showPercent(1) and scanDone(): false with the result tree, true after stopScan().
//
// The result tree: one model over the engine's "All" category, whose children are the groups in the
// engine's order and each group's children its pictures. The first selection ticks every picture but
// the first of each group; a picture inside a photo-library package is never ticked by it.
class SimilarImageFinderScanService : public RootScanService {
public:
    // Made on first use, never released.
    static SimilarImageFinderScanService& shared();

    SimilarImageFinderScanService();

    using SimilarEntry = std::function<void(
        const std::vector<platform::foundation::URL>& scanPaths, const kelvra::FeatureInformationPtr& record,
        std::int64_t thresholdValue, ScanCallbacks callbacks,
        std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done,
        const std::shared_ptr<threadloom::SerialGCDService>& dispatch)>;

    // The engine's search ("pro"); tests replace it.
    SimilarEntry scanEntry;

    // The folders the next scan searches.
    std::vector<platform::foundation::URL> scanPaths;

    // The groups of the last completed scan; empty before one.
    std::vector<kelvra::FileInformationPtr> allImagesData() const;

    void setScanPaths(const std::vector<platform::foundation::URL>& paths);
    // Stops a running scan through the base's stop(); nothing before any start.
    void stopScan();

    void initData() override;
    void start() override;
    void scanNext() override;
    void showPercent(float percent) override;
    void done(const kelvra::FeatureInformationPtr& info, std::int64_t size) override;

    // Whether `path` lies inside a photo-library package (a component ending in ".photoslibrary"):
    // its files belong to the library's database and are never ticked for removal by a rule.
    static bool isInsidePhotosLibrary(const std::string& path);
    // Writes the first selection into the groups: each group mixed, its first picture unticked, the
    // others ticked, library pictures left unticked.
    static void applyFirstSelection(const std::vector<kelvra::FileInformationPtr>& groups);
};
