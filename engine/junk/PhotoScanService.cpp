#include "engine/junk/PhotoScanService.h"

#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::URL;

std::string PhotoScanService::osx12PhotoPath1 = "resources/media/face";
std::string PhotoScanService::osx12PhotoPath2 = "resources/media/master";
std::string PhotoScanService::osx12PhotoPath3 = "resources/Version";
std::string PhotoScanService::osx12PhotoPath4 = "resources/caches";

std::optional<URL> PhotoScanService::getPhotoslibraryPath() {
    DirectoryEnumerator pictures(platform::foundation::KnownLocations::home() + "/Pictures",
                                 EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden |
                                     EnumerationOptions::SkipPackageContents);
    std::optional<URL> library;
    while (const auto* entry = pictures.next()) {
        if (entry->name.find("photoslibrary") != std::string::npos) {
            library = URL::fileURL(entry->path, entry->isDirectory());
        }
    }
    return library;
}

bool PhotoScanService::isPhotoName(const std::string& name) {
    return name.find(".png") != std::string::npos || name.find(".jpg") != std::string::npos ||
           name.find(".jpeg") != std::string::npos;
}

bool PhotoScanService::photoFilter(const URLResourceValues& values, DirectoryEnumerator* /*enumerator*/) {
    if (!values.path) return false;
    const auto slash = values.path->rfind('/');
    return isPhotoName(slash == std::string::npos ? *values.path : values.path->substr(slash + 1));
}

}  // namespace kelvra
