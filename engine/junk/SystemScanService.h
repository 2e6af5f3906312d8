#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

// The rule-driven system junk scan: for every category of the feature, the items directly inside
// its folders (hidden ones not listed), each sized with everything below it.
class SystemScanService : public SuperScanService {
public:
    // "pro" scans (scanProSystemJunk); any other word does nothing and calls nothing back.
    static void scanSystemJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                               ProgressCallback progress, ShowPercentCallback showPercent,
                               SingleDoneCallback singleDone, DoneCallback done,
                               const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // Returns at once; refused without any callback while the feature's scan runs. `progress` on the
    // main queue per accepted item (size 0 included; zero-size items get no record); `showPercent`
    // on the main queue from the run's ticker. singleDone per category in completion order and then
    // done exactly once, keyed by category position, both on `dispatch` under its mutex; also after
    // stopScan (with what was found) and at once for a feature without categories.
    static void scanProSystemJunk(
        const FeatureInformationPtr& featureInfo, ProgressCallback progress, ShowPercentCallback showPercent,
        SingleDoneCallback singleDone, DoneCallback done,
        const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
        std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval);
    static void scanRegularSystemJunk(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                      ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                      DoneCallback done,
                                      const std::shared_ptr<threadloom::SerialGCDService>& dispatch);

    // Accepts every item.
    static bool commonFilter(const URLResourceValues& values,
                             platform::foundation::DirectoryEnumerator* enumerator);
    // Only items listed from a folder (level 1 and below), never the system's own extension and
    // helper caches; an accepted folder is not descended into.
    static bool systemCacheFilter(const URLResourceValues& values,
                                  platform::foundation::DirectoryEnumerator* enumerator);

    // Renumbers each category's records 0, 1, 2 … in list order and returns the same list.
    static std::vector<CategoryInformationPtr> updateSystemJunkCategory(
        const std::vector<CategoryInformationPtr>& finishCategory);
};

}  // namespace kelvra
