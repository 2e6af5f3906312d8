#pragma once

#include "Service/ScanService/RootScanService/RootScanService.h"
#include "engine/core/CategoryInformation.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The driver of the duplicate scan of the chosen folders over the catalogue's duplicate finder record.
// Main thread only, like its base: start() sends beforeScan() before the engine is asked (the engine
// may finish before its entry returns), a start while a run or its stop is under way is ignored, and
// the engine's answers reach this driver on the main queue, dropped when they belong to an older run.
// A completed scan keeps the engine's result category (less its "File" kind, which repeats every file
// group) and one node for it followed by one per remaining kind; a stopped scan keeps the previous one.
class DuplicateFinderScanSerive : public RootScanService {
public:
    // Made on first use, never released.
    static DuplicateFinderScanSerive& shared();

    DuplicateFinderScanSerive();

    // The folders the next scan searches.
    std::vector<platform::foundation::URL> scanPaths;
    // The result category of the last completed scan, or of the last clean; never cleared.
    kelvra::CategoryInformationPtr scanResult;

    void setScanPaths(std::vector<platform::foundation::URL> paths);

    // Unlike the base's reset, keeps the total and the module of the last run.
    void initData() override;
    void start() override;
    void scanNext() override;
    void showPercent(float percent) override;
    // Asks the engine to stop the running scan; nothing before the first start.
    void stopScan();
    void done(const kelvra::FeatureInformationPtr& info, std::int64_t size) override;

    // The kind titles written into the engine's table at every start, by kind raw value.
    static const std::map<std::int64_t, std::string>& kindTitles();
    // Drops the child categories titled exactly "File" from `result` and makes the screen nodes: the
    // result first, then its remaining children in order.
    static std::vector<QVCategoryModelPtr> publishable(const kelvra::CategoryInformationPtr& result);
};
