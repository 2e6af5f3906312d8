#include "engine/junk/TrashBinScanService.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kelvra {

using platform::foundation::URL;
using platform::foundation::Volume;
using platform::foundation::Volumes;

std::vector<std::pair<URL, std::string>> TrashBinScanService::getUSBInfo() { return getUSBInfo(Volumes::mounted()); }

std::vector<std::pair<URL, std::string>> TrashBinScanService::getUSBInfo(const std::vector<Volume>& volumes) {
    std::vector<std::pair<URL, std::string>> result;
    const uid_t uid = ::getuid();
    for (const Volume& volume : volumes) {
        const std::string& mount = volume.mountPoint;
        // "/" gives no second piece; "/System/..." are the system's own volumes.
        if (volume.isMain || mount.size() <= 1 || mount.rfind("/System/", 0) == 0 || mount == "/System") continue;
        std::vector<std::string> folders = Volumes::trashFolders(volume, uid);
        const std::string targetTrash = mount + "/.Trashes/" + std::to_string(uid);
        struct stat info {};
        if (::lstat(targetTrash.c_str(), &info) == 0) folders.push_back(targetTrash);
        for (const std::string& folder : folders) {
            result.emplace_back(URL::fileURL(folder, true), volume.name());
        }
    }
    return result;
}

bool TrashBinScanService::trashFilter(const URLResourceValues& /*values*/,
                                      platform::foundation::DirectoryEnumerator* enumerator) {
    return enumerator != nullptr && enumerator->level() == 1;
}

}  // namespace kelvra
