/*
 * Finds image files inside four fixed sub-folders of the user's photo library. scaniPhotoJunk
 * checks the version and then hands off to scanProiPhotoJunk, which gives scanFeature a job for
 * each category. Each job locates the library with getPhotoslibraryPath, appends the four static
 * sub-folder paths to it, and lets walkCategoryFolders list them, with photoFilter deciding which
 * items become records. The static path strings are shared state read every time a job runs, so
 * reassigning them changes every later scan.
 */
#include "engine/junk/PhotoScanService.h"

#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::URL;

// These paths are relative to the library folder and are appended as directory components. They
// are non-const statics, so they can be reassigned before a scan starts.
std::string PhotoScanService::osx12PhotoPath1 = "resources/media/face";
std::string PhotoScanService::osx12PhotoPath2 = "resources/media/master";
std::string PhotoScanService::osx12PhotoPath3 = "resources/Version";
std::string PhotoScanService::osx12PhotoPath4 = "resources/caches";

void PhotoScanService::scaniPhotoJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                                      ProgressCallback progress, ShowPercentCallback showPercent,
                                      SingleDoneCallback singleDone, DoneCallback done,
                                      const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    // A version that isProVersion rejects returns here before any scan state is touched, and none
    // of the callbacks ever runs.
    if (!isProVersion(version)) return;
    scanProiPhotoJunk(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                      std::move(done), dispatch);
}

void PhotoScanService::scanProiPhotoJunk(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                         ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                         DoneCallback done,
                                         const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                         std::chrono::milliseconds tickInterval) {
    // The key set is built once, as a function-local static, and shared by every category job.
    // Path must stay in it because photoFilter returns false for any item whose values lack a
    // path.
    static const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                                        URLResourceKey::EffectiveIcon, URLResourceKey::IsRegularFile,
                                        URLResourceKey::IsDirectory,   URLResourceKey::IsPackage,
                                        URLResourceKey::IsHidden,      URLResourceKey::Path};
    // The category position is ignored and the roots do not depend on the category, so every
    // category's records come from the same four folders.
    scanFeature(
        featureInfo, {std::move(progress), std::move(showPercent), std::move(singleDone), std::move(done)},
        "Photos Scan Start", "Photos Scan Finish",
        [featureInfo, dispatch](const ScanRunPtr& run, std::size_t, const CategoryInformationPtr& category,
                                std::function<void(const RootRecords&, const RootTotals&)> merged) {
            std::vector<URL> roots;
            // When no library is found, roots stays empty and the walk gets no folders to list.
            if (const auto library = getPhotoslibraryPath()) {
                for (const std::string* folder :
                     {&osx12PhotoPath1, &osx12PhotoPath2, &osx12PhotoPath3, &osx12PhotoPath4})
                    roots.push_back(library->appendingPathComponent(*folder, true));
            }
            // Hidden entries are skipped. photoFilter is passed as a plain function pointer.
            walkCategoryFolders(run, featureInfo, category, roots, keys, EnumerationOptions::SkipHidden,
                                &photoFilter, dispatch, std::move(merged));
        },
        tickInterval);
}

std::optional<URL> PhotoScanService::getPhotoslibraryPath() {
    // A Pictures folder that is a link (to another disk, say) is listed like the folder itself.
    DirectoryEnumerator pictures(platform::foundation::KnownLocations::home() + "/Pictures",
                                 EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden |
                                     EnumerationOptions::SkipPackageContents,
                                 {}, true);
    std::optional<URL> library;
    // Every entry is visited, even after a match. Each match overwrites the last one, so the entry
    // listed last wins.
    while (const auto* entry = pictures.next()) {
        if (entry->name.find("photoslibrary") != std::string::npos) {
            // The entry's directory flag is passed on, so a library package is built as a
            // directory URL.
            library = URL::fileURL(entry->path, entry->isDirectory());
        }
    }
    return library;
}

// This is a substring test, not a suffix test: "a.jpg.txt" counts, while "A.JPG" and "b.PNG" do
// not. ".jpeg" is checked on its own because it does not contain ".jpg".
bool PhotoScanService::isPhotoName(const std::string& name) {
    return name.find(".png") != std::string::npos || name.find(".jpg") != std::string::npos ||
           name.find(".jpeg") != std::string::npos;
}

bool PhotoScanService::photoFilter(const URLResourceValues& values, DirectoryEnumerator* /*enumerator*/) {
    if (!values.path) return false;
    const auto slash = values.path->rfind('/');
    // Only the last path component is tested. For example, ".../media/master/x.png" tests "x.png"
    // and passes. A path with no slash is tested whole, and a folder named "set.jpg" passes too.
    return isPhotoName(slash == std::string::npos ? *values.path : values.path->substr(slash + 1));
}

}  // namespace kelvra
