#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// Finds the image files kept in the working folders of the user's photo library.
class PhotoScanService : public SuperScanService {
public:
    // The library's sub-folders that are walked; read afresh by every category job.
    static std::string osx12PhotoPath1;
    static std::string osx12PhotoPath2;
    static std::string osx12PhotoPath3;
    static std::string osx12PhotoPath4;

    // "pro" scans (scanProiPhotoJunk); any other word does nothing and leaves the scan state alone.
    static void scaniPhotoJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                               ProgressCallback progress, ShowPercentCallback showPercent,
                               SingleDoneCallback singleDone, DoneCallback done,
                               const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // Returns at once; refused silently while the feature's scan runs. Every category walks the
    // same four sub-folders of the library (its own folders are not used) and completes on the main
    // queue: singleDone (position, bytes) per category, then done exactly once with every category
    // keyed by its position, also after a stop. Without a library each category completes at
    // once with nothing.
    static void scanProiPhotoJunk(
        const FeatureInformationPtr& featureInfo, ProgressCallback progress, ShowPercentCallback showPercent,
        SingleDoneCallback singleDone, DoneCallback done,
        const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
        std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval);

    // The last visible entry, in name order, of the home folder's "Pictures" whose name contains
    // "photoslibrary" (case-sensitive); nothing when there is none or the folder cannot be listed.
    static std::optional<platform::foundation::URL> getPhotoslibraryPath();
    // An item counts when its name contains ".png", ".jpg" or ".jpeg" (case-sensitive).
    static bool isPhotoName(const std::string& name);
    // Keeps an item with a path whose last component passes isPhotoName (folders too).
    static bool photoFilter(const URLResourceValues& values,
                            platform::foundation::DirectoryEnumerator* enumerator);
};

}  // namespace kelvra
