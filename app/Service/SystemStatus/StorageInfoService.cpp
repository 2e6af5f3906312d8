/*
 * Reports the free space of the main volume as a formatted byte count.
 */
#include "Service/SystemStatus/StorageInfoService.h"

#include "Service/SystemStatus/VolumeInfo.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/Volumes.h"

namespace app {

std::string StorageInfoService::getStorageInfo() {
    int64_t available = 0;
    if (const auto main = VolumeInfo::getMainVolume()) {
        available = main->available();
    } else if (const auto root = platform::foundation::Volumes::capacity("/")) {
        available = static_cast<int64_t>(root->available);
    }
    return platform::foundation::formatByteCount(available);
}

}  // namespace app
