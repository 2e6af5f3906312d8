/*
 * Runs the system junk scan. scanSystemJunk picks the pro or the regular routine by version, and
 * only the pro one does any work: it gives scanFeature a walk for each category that lists the
 * direct children of that category's own folders. The category's kind picks both the record keys
 * and the filter. System-cache categories request paths and use systemCacheFilter, while all other
 * categories accept everything through commonFilter. updateSystemJunkCategory is a separate step
 * that numbers each category's records after a scan.
 */
#include "engine/junk/SystemScanService.h"

#include "engine/core/CategoryInfomationKind.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;

namespace {

// Path is requested only when the filter needs it. systemCacheFilter reads values.path to exclude
// two cache folders, while commonFilter never looks at the values.
URLResourceKeySet recordKeys(bool withPath) {
    URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                           URLResourceKey::EffectiveIcon, URLResourceKey::IsDirectory,
                           URLResourceKey::IsPackage};
    if (withPath) keys.insert(URLResourceKey::Path);
    return keys;
}

// These options are shared by every category: hidden entries are skipped, package contents are not
// entered, and only the direct children of each folder are listed.
constexpr EnumerationOptions kDirectChildren = EnumerationOptions::SkipHidden |
                                               EnumerationOptions::SkipPackageContents |
                                               EnumerationOptions::DirectChildrenOnly;

}  // namespace

void SystemScanService::scanSystemJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                                       ProgressCallback progress, ShowPercentCallback showPercent,
                                       SingleDoneCallback singleDone, DoneCallback done,
                                       const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    if (isProVersion(version)) {
        scanProSystemJunk(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                          std::move(done), dispatch);
    } else {
        scanRegularSystemJunk(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                              std::move(done), dispatch);
    }
}

// The body is empty: this routine returns without walking anything or invoking any callback.
void SystemScanService::scanRegularSystemJunk(const FeatureInformationPtr&, ProgressCallback,
                                              ShowPercentCallback, SingleDoneCallback, DoneCallback,
                                              const std::shared_ptr<threadloom::SerialGCDService>&) {}

void SystemScanService::scanProSystemJunk(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                          ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                          DoneCallback done,
                                          const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                          std::chrono::milliseconds tickInterval) {
    // The position argument is ignored. Unlike the photo scan, no roots are passed, so
    // walkCategoryFolders works from the category it is given.
    auto walk = [featureInfo, dispatch](const ScanRunPtr& run, std::size_t,
                                        const CategoryInformationPtr& category,
                                        std::function<void(const RootRecords&, const RootTotals&)> merged) {
        // The kind is stored as a 64-bit integer, so the enum value is cast before comparing.
        const bool cache = category->kind == static_cast<std::int64_t>(CategoryInfomationKind::SystemCache);
        // Both branches are wrapped in Filter so the conditional expression has one type.
        walkCategoryFolders(run, featureInfo, category, recordKeys(cache), kDirectChildren,
                            cache ? Filter(systemCacheFilter) : Filter(commonFilter), dispatch,
                            std::move(merged));
    };
    scanFeature(featureInfo,
                {std::move(progress), std::move(showPercent), std::move(singleDone), std::move(done)},
                "System Scan Start", "System Scan Finish", std::move(walk), tickInterval, dispatch);
}

bool SystemScanService::commonFilter(const URLResourceValues&, DirectoryEnumerator*) {
    return true;
}

bool SystemScanService::systemCacheFilter(const URLResourceValues& values, DirectoryEnumerator* enumerator) {
    // A null enumerator, or an item at level 0, is never accepted, so only entries found inside a
    // listed folder can become records.
    if (!enumerator || enumerator->level() < 1) return false;
    if (values.path) {
        // Both tests look for the substring anywhere in the path, so the named caches and
        // everything beneath them are rejected.
        if (values.path->find("com.apple.xpchelper.cache") != std::string::npos) return false;
        if (values.path->find("com.apple.kext.caches") != std::string::npos) return false;
    }
    // An accepted folder is not entered, so it stays one record. When the directory flag is
    // missing, value_or(false) treats the item as a file.
    if (values.isDirectory.value_or(false)) enumerator->skipDescendants();
    return true;
}

// The records are changed through shared pointers, so the caller's categories are renumbered as
// well. The returned vector is a copy of the same pointers. Numbering restarts per category:
// children A, B, C get 0, 1, 2 in each.
std::vector<CategoryInformationPtr> SystemScanService::updateSystemJunkCategory(
    const std::vector<CategoryInformationPtr>& finishCategory) {
    for (const CategoryInformationPtr& category : finishCategory) {
        for (std::size_t k = 0; k < category->childrens.size(); ++k)
            category->childrens[k]->setFinderID(static_cast<std::int64_t>(k));
    }
    return finishCategory;
}

}  // namespace kelvra
