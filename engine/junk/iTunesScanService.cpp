/*
 * Lists the direct, visible children of each category's folders, with no filter. Every record
 * whose path lies under the MobileSync backup folder is titled with the display name from its
 * Info.plist. The walk's merge callback is wrapped: titles are read on the global queue, and only
 * after that is the original merge called. As a result, the plist reads happen off the serial
 * queue that calls the wrapper.
 */
#include "engine/junk/iTunesScanService.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/PropertyList.h"

namespace kelvra {

using platform::foundation::EnumerationOptions;
using platform::foundation::PropertyList;
using platform::foundation::URL;

void iTunesScanService::scaniTunesJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                                       ProgressCallback progress, ShowPercentCallback showPercent,
                                       SingleDoneCallback singleDone, DoneCallback done,
                                       const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    // A version that is not pro returns at once, and no callback runs.
    if (!isProVersion(version)) return;
    scanProiTunesJunk(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                      std::move(done), dispatch);
}

void iTunesScanService::scanProiTunesJunk(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                          ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                          DoneCallback done,
                                          const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                          std::chrono::milliseconds tickInterval) {
    // Path is not needed because no filter reads it; each record's url gives the path used for
    // matching.
    static const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                                        URLResourceKey::EffectiveIcon, URLResourceKey::IsDirectory,
                                        URLResourceKey::IsPackage};
    constexpr EnumerationOptions options = EnumerationOptions::SkipHidden |
                                           EnumerationOptions::SkipPackageContents |
                                           EnumerationOptions::DirectChildrenOnly;
    auto walk = [featureInfo, dispatch](const ScanRunPtr& run, std::size_t,
                                        const CategoryInformationPtr& category,
                                        std::function<void(const RootRecords&, const RootTotals&)> merged) {
        // The walk's last merge holds the serial queue; the titles are read off it.
        auto titled = [merged = std::move(merged)](const RootRecords& records, const RootTotals& totals) {
            // merged, records and totals are captured by value, so they outlive the call that
            // scheduled this task. The records themselves are shared pointers, so titles written
            // here reach the merge.
            platform::dispatch::globalQueue()->async([merged, records, totals] {
                for (const auto& [root, list] : records) {
                    for (const FileInformationPtr& record : list) {
                        // The marker can sit anywhere in the full path. For example,
                        // "/Users/u/Library/Application Support/MobileSync/Backup/abc" matches,
                        // while records elsewhere keep their titles.
                        if (record->url.path().find(backupFolderMarker()) == std::string::npos) continue;
                        // When backupTitle returns nothing, the title is left as it was. An empty
                        // string from a plist without a name does replace the title.
                        if (auto title = backupTitle(record->url)) record->title = std::move(*title);
                    }
                }
                // The merge runs only after every record has been titled, so whatever merged
                // produces already carries the titles.
                merged(records, totals);
            });
        };
        // A null filter means every listed item is accepted.
        walkCategoryFolders(run, featureInfo, category, keys, options, nullptr, dispatch, std::move(titled));
    };
    scanFeature(featureInfo,
                {std::move(progress), std::move(showPercent), std::move(singleDone), std::move(done)},
                "iTunes Scan Start", "iTunes Scan Finish", std::move(walk), tickInterval);
}

// A function-local static is initialised once, so the returned reference stays valid for the whole
// program.
const std::string& iTunesScanService::backupFolderMarker() {
    static const std::string marker = "/Application Support/MobileSync/Backup";
    return marker;
}

std::optional<std::string> iTunesScanService::backupTitle(const URL& folder) {
    const std::optional<PropertyList> info =
        PropertyList::readFile(folder.appendingPathComponent("Info.plist").path());
    if (!info || !info->isDictionary()) return std::nullopt;
    const PropertyList* name = info->get("Display Name");
    const std::string* text = name ? name->string() : nullptr;
    // When the key is missing or not text, the result holds an empty string rather than nothing,
    // so callers treat it as a title.
    return text ? *text : std::string();
}

}  // namespace kelvra
