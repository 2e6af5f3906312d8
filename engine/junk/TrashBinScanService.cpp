/*
 * Scans the trash folders named by the trash feature's categories and lists the current user's
 * trash folders on other mounted volumes. scanTrashBin checks the version and hands off to
 * scanProTrashBin. That routine gives scanFeature a walk for each category plus a final fill step,
 * which writes every category's records and size at once and reports the grand total through
 * TrashDone instead of per-category callbacks. getUSBInfo builds (folder URL, volume name) pairs
 * from the mounted volumes, combining the platform's trash folders with a checked .Trashes/<uid>
 * folder.
 */
#include "engine/junk/TrashBinScanService.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/CategoryInfomationKind.h"

namespace kelvra {

using platform::foundation::EnumerationOptions;
using platform::foundation::URL;
using platform::foundation::Volume;
using platform::foundation::Volumes;

namespace {

// lstat examines a link itself rather than its target, so a symbolic link to a directory fails
// S_ISDIR. A missing path also gives false.
bool isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void TrashBinScanService::scanTrashBin(const FeatureInformationPtr& featureInfo, const std::string& version,
                                       ProgressCallback progress, ShowPercentCallback showPercent,
                                       SingleDoneCallback singleDone, TrashDone done,
                                       const std::string& otherTrashBinDesc,
                                       const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    // Any version that is not pro returns without scanning and without calling done.
    if (!isProVersion(version)) return;
    scanProTrashBin(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                    std::move(done), otherTrashBinDesc, dispatch);
}

void TrashBinScanService::scanProTrashBin(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                          ShowPercentCallback showPercent, SingleDoneCallback /*singleDone*/,
                                          TrashDone done, const std::string& /*otherTrashBinDesc*/,
                                          const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                          std::chrono::milliseconds tickInterval) {
    // No Path key is requested, because trashFilter decides by the enumerator's level alone.
    static const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                                        URLResourceKey::EffectiveIcon, URLResourceKey::IsDirectory,
                                        URLResourceKey::IsPackage};
    // The categories are filled and the grand total reported in one step, once all are in.
    auto fill = [featureInfo, done = std::move(done)](const ScanResults& results) {
        std::int64_t total = 0;
        for (const auto& [position, result] : results) {
            // Positions outside categoryInfo are skipped, and their sizes stay out of the total.
            // For example, position 5 with three categories is dropped.
            if (position < 0 || static_cast<std::size_t>(position) >= featureInfo->categoryInfo.size())
                continue;
            const CategoryInformationPtr& category =
                featureInfo->categoryInfo[static_cast<std::size_t>(position)];
            // A category's size is its files' bytes plus its folders' bytes: 1200 + 3000 gives
            // 4200. Missing totals count as 0.
            const std::int64_t size = result.second ? result.second->fileSize + result.second->folderSize : 0;
            // The category's childrens list is replaced wholesale, so records from an earlier scan
            // are discarded.
            category->childrens = result.first;
            category->size = size;
            total += size;
        }
        // The total sums only the categories whose positions were in range. A null done is simply
        // skipped.
        if (done) done(featureInfo, total);
    };
    // The singleDone slot is nullptr, so per-category completions are not reported, and fill takes
    // the place of done.
    scanFeature(
        featureInfo, {std::move(progress), std::move(showPercent), nullptr, std::move(fill)},
        "Trash Scan Start", "Trash Scan Finish",
        [featureInfo, dispatch](const ScanRunPtr& run, std::size_t, const CategoryInformationPtr& category,
                                std::function<void(const RootRecords&, const RootTotals&)> merged) {
            // Deletability is decided per category by its kind. Only OtherTrashBin keeps what the
            // walk set.
            const bool keepDeletable =
                category->kind == static_cast<std::int64_t>(CategoryInfomationKind::OtherTrashBin);
            // With no options, hidden entries are listed too, so files whose names start with a
            // dot count as trash items. trashFilter limits records to level 1.
            walkCategoryFolders(run, featureInfo, category, keys, EnumerationOptions::None, &trashFilter,
                                dispatch,
                                [keepDeletable, merged = std::move(merged)](const RootRecords& records,
                                                                            const RootTotals& totals) {
                                    // Only a category of another volume's trash keeps the walk's
                                    // deletability.
                                    if (!keepDeletable) {
                                        // canDelete is cleared on every record before the merge.
                                        // The records are shared pointers, so later holders see
                                        // the cleared flag.
                                        for (const auto& [root, list] : records)
                                            for (const FileInformationPtr& record : list)
                                                record->canDelete = false;
                                    }
                                    // merged is called in both cases, so the category always
                                    // completes.
                                    merged(records, totals);
                                });
        },
        tickInterval);
}

// This overload uses the volumes mounted at the time of the call.
std::vector<std::pair<URL, std::string>> TrashBinScanService::getUSBInfo() {
    return getUSBInfo(Volumes::mounted());
}

std::vector<std::pair<URL, std::string>> TrashBinScanService::getUSBInfo(const std::vector<Volume>& volumes) {
    std::vector<std::pair<URL, std::string>> result;
    // The process's real user ID selects both the platform's per-user trash folders and the
    // .Trashes/<uid> folder.
    const uid_t uid = ::getuid();
    for (const Volume& volume : volumes) {
        const std::string& mount = volume.mountPoint;
        // "/" gives no second piece; "/System/..." are the system's own volumes.
        if (volume.isMain || mount.size() <= 1 || mount.rfind("/System/", 0) == 0 || mount == "/System")
            continue;
        // The platform's trash folders come first for each volume; the .Trashes folder is appended
        // after them.
        std::vector<std::string> folders = Volumes::trashFolders(volume, uid);
        // Real folders only, no link on the way: a link planted on a volume would otherwise make
        // files elsewhere look like deletable trash.
        const std::string trashes = mount + "/.Trashes";
        // For example, mount "/Volumes/Stick" with uid 501 gives "/Volumes/Stick/.Trashes/501".
        const std::string targetTrash = trashes + "/" + std::to_string(uid);
        if (isRealFolder(trashes) && isRealFolder(targetTrash)) folders.push_back(targetTrash);
        for (const std::string& folder : folders) {
            // Each folder is built as a directory URL and paired with its volume's name, in volume
            // order.
            result.emplace_back(URL::fileURL(folder, true), volume.name());
        }
    }
    return result;
}

bool TrashBinScanService::trashFilter(const URLResourceValues& /*values*/,
                                      platform::foundation::DirectoryEnumerator* enumerator) {
    // The trash folder itself (level 0) and anything deeper are rejected. A null enumerator
    // rejects everything.
    return enumerator != nullptr && enumerator->level() == 1;
}

}  // namespace kelvra
