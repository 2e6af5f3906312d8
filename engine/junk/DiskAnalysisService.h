#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "platform/foundation/URL.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

// Measures one folder: the full tree below it, each node sized (a folder is the sum of what lies
// below it), handed back as the feature's category "All" holding the root node.
class DiskAnalysisService : public SuperScanService {
public:
    using AnalysisDone = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t size)>;

    // "pro" scans (scanProDiskAnalysis); any other word does nothing.
    static void scanDiskAnalysisService(const FeatureInformationPtr& featureInfo,
                                        const platform::foundation::URL& scanPath, const std::string& version,
                                        ProgressCallback progress, ShowPercentCallback showPercent,
                                        SingleDoneCallback singleDone, AnalysisDone done,
                                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // Returns at once. showPercent 1/3 on this thread once the top level is listed; progress (plain
    // path, 0) for every folder below the scanned one, on the worker measuring it; the finish on
    // `dispatch`: 2/3, the numbering, 1.0, the "All" category appended, state end, then `done`
    // exactly once with the root's size. A stopped or superseded run reports nothing more.
    // singleDone is never called. An empty or unlistable folder finishes at once.
    static void scanProDiskAnalysis(const FeatureInformationPtr& featureInfo, const platform::foundation::URL& scanPath,
                                    ProgressCallback progress, ShowPercentCallback showPercent,
                                    SingleDoneCallback singleDone, AnalysisDone done,
                                    const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // Sets suspend and calls `done` with 0 at once on this thread.
    static void stopDsikAnalysis(const FeatureInformationPtr& featureInfo, const AnalysisDone& done);

    // After a clean: drops from the tree what was deleted and reports (bytes removed, records whose
    // deletion failed, their error texts each followed by "\n"). A ticked leaf counts as removed
    // only when its own delete status is DeleteSuccess; a folder when its own status says so or when
    // every node below it was removed (its then empty folders are removed from disk, never files).
    // Sizes of the folders that stay shrink by what was removed below them.
    static std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> sortCategory(
        const CategoryInformationPtr& category);
};

}  // namespace kelvra
