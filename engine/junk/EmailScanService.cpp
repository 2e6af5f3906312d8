/*
 * Scans the mail feature one category at a time through scanFeature, which drives the run and
 * calls the walker given here once per category. The version gate forwards to scanProEmailJunk.
 * For each category the walker picks the resource keys, the start folders, the enumeration options
 * and one of the two filters, then hands them to walkCategoryFolders, whose records return through
 * `merged`. getMailAttachmentsDirectoryId stands apart and reads one mail store's persistence
 * property list.
 */
#include "engine/junk/EmailScanService.h"

#include "engine/core/CategoryInfomationKind.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/PropertyList.h"

namespace kelvra {

using platform::foundation::EnumerationOptions;
using platform::foundation::PropertyList;
using platform::foundation::URL;

void EmailScanService::scanEmailJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                                     ProgressCallback progress, ShowPercentCallback showPercent,
                                     SingleDoneCallback singleDone, DoneCallback done,
                                     const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    if (!isProVersion(version)) return;
    scanProEmailJunk(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                     std::move(done), dispatch);
}

void EmailScanService::scanProEmailJunk(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                        ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                        DoneCallback done,
                                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                        std::chrono::milliseconds tickInterval) {
    // The walker is captured with featureInfo and dispatch by value because scanFeature calls it
    // later, once per category.
    scanFeature(
        featureInfo, {std::move(progress), std::move(showPercent), std::move(singleDone), std::move(done)},
        "Email Scan Start", "Email Scan Finish",
        [featureInfo, dispatch](const ScanRunPtr& run, std::size_t, const CategoryInformationPtr& category,
                                std::function<void(const RootRecords&, const RootTotals&)> merged) {
            // These keys are asked for on every record: name, size, icon and the folder and
            // package flags that tell files from folders.
            URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                                   URLResourceKey::EffectiveIcon, URLResourceKey::IsDirectory,
                                   URLResourceKey::IsPackage};
            // The kind is stored as a raw integer, so it is compared with the enum's raw value.
            if (category->kind == static_cast<std::int64_t>(CategoryInfomationKind::EmailAttachment)) {
                // The filter decides by the path alone, so the enumerator hands it over with the rest.
                keys.insert(URLResourceKey::Path);
                const URL mail =
                    URL::fileURL(platform::foundation::KnownLocations::home() + "/Library/Mail", true);
                // With EnumerationOptions::None the walk goes into hidden folders and package
                // contents and all the way down. attachmentsFilter alone decides what is listed.
                walkCategoryFolders(run, featureInfo, category, std::vector<URL>{mail}, keys,
                                    EnumerationOptions::None, &attachmentsFilter, dispatch,
                                    std::move(merged));
            } else {
                // This overload takes no folder list. The options limit the walk to visible items
                // directly inside each folder and skip package contents.
                walkCategoryFolders(run, featureInfo, category, keys,
                                    EnumerationOptions::SkipHidden | EnumerationOptions::SkipPackageContents |
                                        EnumerationOptions::DirectChildrenOnly,
                                    &filter, dispatch, std::move(merged));
            }
        },
        tickInterval);
}

std::vector<std::string> EmailScanService::getMailAttachmentsDirectoryId(
    const platform::foundation::URL& url) {
    std::vector<std::string> identifiers;
    // An empty URL gives an empty list without touching the disk.
    if (url.isEmpty()) return identifiers;
    const auto info = PropertyList::readFile(url.path() + "/PersistenceInfo.plist");
    if (!info || !info->dictionary()) return identifiers;
    // The key match is a substring test, so any top-level key containing the text counts. Values
    // that are not dictionaries are skipped.
    for (const auto& [key, value] : *info->dictionary()) {
        if (key.find("VersionDirectoryIdentifiers") == std::string::npos || !value.dictionary()) continue;
        // The inner keys are ignored. The results follow the dictionary's iteration order.
        for (const auto& [innerKey, innerValue] : *value.dictionary()) {
            // Values that are not text are skipped.
            if (const std::string* text = innerValue.string()) identifiers.push_back(*text);
        }
    }
    return identifiers;
}

bool EmailScanService::attachmentsFilter(const URLResourceValues& values,
                                         platform::foundation::DirectoryEnumerator* enumerator) {
    // Without a path there is nothing to test, so the item is dropped.
    if (!values.path) return false;
    const int level = enumerator ? enumerator->level() : 0;
    // For example, an item at level 3 is dropped and one at level 4 goes on to the path test.
    if (level <= 3) return false;
    if (values.path->find("/Attachments/") == std::string::npos) return false;
    // If the folder flag is unknown, the item is rejected, the same as a folder.
    return values.isDirectory.has_value() && !*values.isDirectory;
}

bool EmailScanService::filter(const URLResourceValues& /*values*/,
                              platform::foundation::DirectoryEnumerator* /*enumerator*/) {
    // Keeping everything is enough here, because the other categories' walk options already limit
    // what is visited.
    return true;
}

}  // namespace kelvra
