#pragma once

#include <optional>
#include <string>

#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"

namespace kelvra {

// Finds the image files kept in the working folders of the user's photo library.
class PhotoScanService {
public:
    // The library's sub-folders that are walked; read afresh by every category job.
    static std::string osx12PhotoPath1;
    static std::string osx12PhotoPath2;
    static std::string osx12PhotoPath3;
    static std::string osx12PhotoPath4;

    // The last visible entry, in name order, of the home folder's "Pictures" whose name contains
    // "photoslibrary" (case-sensitive); nothing when there is none or the folder cannot be listed.
    static std::optional<platform::foundation::URL> getPhotoslibraryPath();
    // An item counts when its name contains ".png", ".jpg" or ".jpeg" (case-sensitive).
    static bool isPhotoName(const std::string& name);
    // Keeps an item with a path whose last component passes isPhotoName (folders too).
    static bool photoFilter(const URLResourceValues& values, platform::foundation::DirectoryEnumerator* enumerator);
};

}  // namespace kelvra
