/*
 * Builds and queries an index of the paths listed in dpkg's package file lists. load reads every
 * .list file in name order and rewrites /bin, /sbin and /lib-family paths into their /usr
 * spelling. It appends each path to one text block, records an offset, length and package number
 * for it, and then sorts those entries by path. owner and ownerInside binary-search the sorted
 * entries through firstNotBefore: owner looks for an exact match, ownerInside for the first path
 * under a folder.
 */
#include "helper-tool/PackageFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace helper {

namespace {

constexpr std::array<const char*, 6> kMergedFolders = {"/bin",   "/sbin",  "/lib",
                                                       "/lib32", "/lib64", "/libx32"};

bool startsWithFolder(std::string_view path, std::string_view folder) {
    // A match must end at a path boundary. "/bin" and "/bin/ls" match "/bin" but "/binaries" does
    // not, and "/lib64/x" fails "/lib" but matches "/lib64".
    return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool mergedFolder(std::string_view path) {
    for (const char* folder : kMergedFolders) {
        if (startsWithFolder(path, folder)) {
            return true;
        }
    }
    return false;
}

bool readWhole(const std::string& file, std::string& content) {
    content.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Returns true only when the last read reached end of file. A read error returns false with
    // partial content.
    return n == 0;
}

// "coreutils.list" → "coreutils", "libc6:amd64.list" → "libc6".
std::string packageName(const std::string& fileName) {
    // Callers pass only names longer than five characters that end in ".list", so dropping five
    // characters leaves a non-empty name.
    std::string name = fileName.substr(0, fileName.size() - 5);
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(0, colon);
}

}  // namespace

std::string PackageFiles::usrMerged(const std::string& path) {
    return mergedFolder(path) ? "/usr" + path : path;
}

PackageFiles PackageFiles::load(const std::string& listFolder) {
    PackageFiles index;
    DIR* dir = ::opendir(listFolder.c_str());
    if (dir == nullptr) {
        // A missing folder counts as a complete, empty index. Any other opendir failure marks the
        // index incomplete.
        index.complete_ = errno == ENOENT;
        return index;
    }
    std::vector<std::string> lists;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".list") == 0) {
            lists.push_back(name);
        }
    }
    ::closedir(dir);
    // Sorting the names makes the package numbers independent of readdir order.
    std::sort(lists.begin(), lists.end());
    // The lists run to some hundred thousand lines and are read for every request batch, so they
    // are kept in one block of text with small sorted entries pointing into it.
    std::string content;
    for (const auto& list : lists) {
        if (!readWhole(listFolder + "/" + list, content)) {
            index.complete_ = false;
            // An unreadable list marks the index incomplete, but the remaining lists are still
            // indexed.
            continue;
        }
        const auto package = static_cast<uint32_t>(index.packages_.size());
        index.packages_.push_back(packageName(list));
        size_t start = 0;
        while (start < content.size()) {
            size_t end = content.find('\n', start);
            if (end == std::string::npos) {
                end = content.size();
            }
            const std::string_view line(content.data() + start, end - start);
            start = end + 1;
            // Skips empty lines, the one-character "/", anything not absolute and the "/." line.
            if (line.size() <= 1 || line.front() != '/' || line == "/.") {
                continue;
            }
            const bool merged = mergedFolder(line);
            const auto offset = static_cast<uint32_t>(index.text_.size());
            if (merged) {
                index.text_ += "/usr";
            }
            index.text_ += line;
            // The length includes the added "/usr", e.g. "/bin/ls" is stored as "/usr/bin/ls" with
            // length 11.
            index.entries_.push_back({offset, static_cast<uint32_t>(index.text_.size() - offset), package});
        }
    }
    // A folder listed by several packages appears once per package. The sort leaves the order
    // among these equal paths unspecified, so owner may report any of those packages.
    std::sort(index.entries_.begin(), index.entries_.end(),
              [&index](const Entry& a, const Entry& b) { return index.pathOf(a) < index.pathOf(b); });
    return index;
}

const PackageFiles::Entry* PackageFiles::firstNotBefore(std::string_view path) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), path,
        [this](const Entry& entry, std::string_view value) { return pathOf(entry) < value; });
    // Returns nullptr when every entry sorts before path.
    return found == entries_.end() ? nullptr : &*found;
}

std::optional<std::string> PackageFiles::owner(const std::string& path) const {
    // The query is merged the same way as the stored paths, so "/bin/ls" finds an entry that a
    // list spelled "/usr/bin/ls", and the other way round.
    const std::string merged = usrMerged(path);
    const Entry* found = firstNotBefore(merged);
    if (found != nullptr && pathOf(*found) == merged) {
        return packages_[found->package];
    }
    return std::nullopt;
}

std::optional<std::string> PackageFiles::ownerInside(const std::string& path) const {
    // The trailing slash keeps "/usr/lib" from matching "/usr/lib64/x". Every path inside the
    // prefix sorts at or after it, so the first entry not before it is inside whenever anything
    // is. For "/", any entry counts.
    const std::string prefix = path == "/" ? path : usrMerged(path) + "/";
    const Entry* found = firstNotBefore(prefix);
    if (found != nullptr && pathOf(*found).substr(0, prefix.size()) == prefix) {
        return packages_[found->package];
    }
    return std::nullopt;
}

}  // namespace helper
