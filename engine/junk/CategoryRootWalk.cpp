/*
 * Walks the roots chosen for one junk category with SuperScanService::getListFromUrls and hands
 * the records and totals to the caller. With no roots, it steps the run itself.
 */
#include "engine/junk/CategoryRootWalk.h"

namespace kelvra {

void CategoryRootWalk::walk(const FeatureInformationPtr& featureInfo, const SuperScanService::ScanRunPtr& run,
                            const CategoryInformationPtr& category,
                            const std::vector<platform::foundation::URL>& roots,
                            const URLResourceKeySet& keys, platform::foundation::EnumerationOptions options,
                            DirectoryWalk::Filter filter,
                            const std::shared_ptr<threadloom::SerialGCDService>& dispatch, Merged merged) {
    // getListFromUrls is not called here, so the run is stepped once for this category before
    // reporting nothing.
    if (roots.empty()) {
        run->step();
        merged({}, {});
        return;
    }
    SuperScanService::getListFromUrls(
        featureInfo, roots, category->state.load(), keys, options, featureInfo->finderID, run->progress(),
        run->stepFunction(), std::move(filter),
        [merged = std::move(merged)](DirectoryWalk::RecordsMap records, DirectoryWalk::TotalsMap totals) {
            merged(records, totals);
        },
        dispatch, category);
}

}  // namespace kelvra
