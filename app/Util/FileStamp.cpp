/*
 * Builds a change stamp from one stat call: device, inode, size and nanosecond modification time
 * joined into text.
 */
#include "Util/FileStamp.h"

#include <sys/stat.h>

std::string fileChangeStamp(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link is stamped by its target.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) +
           ":" + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}
