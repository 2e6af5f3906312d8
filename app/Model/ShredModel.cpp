#include "Model/ShredModel.h"

#include "Util/FileIcon.h"
#include "platform/foundation/DirectoryEnumerator.h"

#include <sys/stat.h>

ShredModel::ShredModel(const platform::foundation::URL& url)
    : url(url), title(url.lastPathComponent()), image(FileIcon::resolve({}, url.path())), size(sizeOf(url)) {}

std::int64_t ShredModel::sizeOf(const platform::foundation::URL& url) {
    using platform::foundation::DirectoryEnumerator;
    const std::string path = url.path();
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return 0;
    // A picked link is the link, also when its target is a folder.
    if (!S_ISDIR(info.st_mode)) return info.st_size;
    std::int64_t total = 0;
    // Links inside are listed, never followed; a folder that cannot be listed adds nothing.
    DirectoryEnumerator walk(path, platform::foundation::EnumerationOptions::None,
                             [](const std::string&, int) { return true; });
    while (const auto* entry = walk.next()) {
        if (!entry->isDirectory()) total += entry->status.size;
    }
    return total;
}
