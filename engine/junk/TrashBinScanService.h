#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Volumes.h"

namespace kelvra {

// Lists what lies in the trash folders that the trash feature's categories name.
class TrashBinScanService {
public:
    // The current user's trash folders on mounted volumes other than the main one (and other than
    // those mounted under /System): each volume's freedesktop trash folders that exist, and its
    // "<mount>/.Trashes/<uid>" when that exists; paired with the volume's name, in volume order.
    static std::vector<std::pair<platform::foundation::URL, std::string>> getUSBInfo();
    static std::vector<std::pair<platform::foundation::URL, std::string>> getUSBInfo(
        const std::vector<platform::foundation::Volume>& volumes);
    // Keeps only the direct children of a trash folder: a folder in the trash is one item.
    static bool trashFilter(const URLResourceValues& values, platform::foundation::DirectoryEnumerator* enumerator);
};

}  // namespace kelvra
