#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Volumes.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// Lists what lies in the trash folders that the trash feature's categories name.
class TrashBinScanService : public SuperScanService {
public:
    using TrashDone = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t size)>;

    // "pro" scans (scanProTrashBin); any other word does nothing.
    static void scanTrashBin(const FeatureInformationPtr& featureInfo, const std::string& version,
                             ProgressCallback progress, ShowPercentCallback showPercent,
                             SingleDoneCallback singleDone, TrashDone done,
                             const std::string& otherTrashBinDesc,
                             const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // Returns at once; refused silently while the feature's scan runs. Each category's folders are
    // walked and their direct children become its records (canDelete forced off unless the
    // category is of kind OtherTrashBin). Once every category is in, on the main queue: each
    // category's childrens and size are written, then done exactly once with the feature and the
    // total of all sizes, also after a stop. singleDone and otherTrashBinDesc are not used.
    static void scanProTrashBin(
        const FeatureInformationPtr& featureInfo, ProgressCallback progress, ShowPercentCallback showPercent,
        SingleDoneCallback singleDone, TrashDone done, const std::string& otherTrashBinDesc,
        const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
        std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval);

    // The current user's trash folders on mounted volumes other than the main one (and other than
    // those mounted under /System): each volume's freedesktop trash folders that exist, and its
    // "<mount>/.Trashes/<uid>" when that is a folder (neither it nor .Trashes a link); paired with
    // the volume's name, in volume order.
    static std::vector<std::pair<platform::foundation::URL, std::string>> getUSBInfo();
    static std::vector<std::pair<platform::foundation::URL, std::string>> getUSBInfo(
        const std::vector<platform::foundation::Volume>& volumes);
    // Keeps only the direct children of a trash folder: a folder in the trash is one item.
    static bool trashFilter(const URLResourceValues& values,
                            platform::foundation::DirectoryEnumerator* enumerator);
};

}  // namespace kelvra
