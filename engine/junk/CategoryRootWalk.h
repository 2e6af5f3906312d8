#pragma once

#include <memory>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// The job of one category in the junk scans: walks the roots a scanner chose for it.
class CategoryRootWalk {
public:
    using Merged =
        std::function<void(const SuperScanService::RootRecords&, const SuperScanService::RootTotals&)>;

    // Walks `roots` with getListFromUrls: the category's state for new records, the feature's
    // finderID as scan identifier, the run's progress and step function, no zero-size items.
    // `merged` is called exactly once, on `dispatch`'s thread after the last root; with no roots the
    // run is stepped and `merged` called at once with nothing, so such a category still completes.
    static void walk(const FeatureInformationPtr& featureInfo, const SuperScanService::ScanRunPtr& run,
                     const CategoryInformationPtr& category,
                     const std::vector<platform::foundation::URL>& roots, const URLResourceKeySet& keys,
                     platform::foundation::EnumerationOptions options, DirectoryWalk::Filter filter,
                     const std::shared_ptr<threadloom::SerialGCDService>& dispatch, Merged merged);
};

}  // namespace kelvra
