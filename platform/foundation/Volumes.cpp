/*
 * Turns the kernel's mount table in /proc/self/mountinfo into Volume records and answers questions
 * about them. parseMountInfo splits each line, keeps the root and real file systems, lets a later
 * mount on a point replace the earlier one, and asks sysfs whether the block device is removable.
 * mounted then drops points that are not folders. volumeForPath picks the deepest mount holding a
 * path, and trashFolders finds the per-user trash folders at a volume's top.
 */
#include "platform/foundation/Volumes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace platform::foundation {

namespace {

// Mount points in mountinfo escape space, tab, newline and backslash as three octal digits.
std::string unescape(std::string_view field) {
    std::string result;
    result.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash followed by exactly three octal digits becomes one byte: "\040" is 0*64 +
        // 4*8 + 0 = 32, a space. A backslash without three octal digits after it is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() &&
            field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
            result.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                               (field[i + 3] - '0')));
            i += 3;
        } else {
            result.push_back(field[i]);
        }
    }
    return result;
}

// Splits on single spaces and drops empty pieces. Escaped spaces inside a field are still \040 at
// this point, which is why unescape runs after splitting.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = line.find(' ', start);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start) fields.push_back(line.substr(start, stop - start));
        start = stop + 1;
    }
    return fields;
}

// Matches whole comma-separated items only, so "ro" is found in "ro,relatime" but not in
// "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view wanted) {
    size_t start = 0;
    while (start <= options.size()) {
        const size_t end = options.find(',', start);
        const size_t stop = end == std::string_view::npos ? options.size() : end;
        if (options.substr(start, stop - start) == wanted) return true;
        start = stop + 1;
    }
    return false;
}

// True only when the first non-blank character is '1'. A file that cannot be opened, or an empty
// one, gives false.
bool readFlag(const std::filesystem::path& file) {
    std::ifstream stream(file);
    char value = '0';
    return stream >> value && value == '1';
}

}  // namespace

// Last component of the mount point: "/media/usb" gives "usb", and the root keeps "/".
std::string Volume::name() const {
    if (mountPoint == "/") return "/";
    const size_t slash = mountPoint.rfind('/');
    return slash == std::string::npos ? mountPoint : mountPoint.substr(slash + 1);
}

// Types whose mounts parseMountInfo skips unless they are mounted at "/". The set is built once.
bool Volumes::isPseudoFileSystem(std::string_view type) {
    static const std::unordered_set<std::string_view> pseudo = {
        "proc",      "sysfs",       "devtmpfs",   "devpts",     "tmpfs",      "ramfs",      "cgroup",
        "cgroup2",   "securityfs",  "pstore",     "bpf",        "debugfs",    "tracefs",    "configfs",
        "fusectl",   "mqueue",      "hugetlbfs",  "autofs",     "binfmt_misc", "efivarfs",  "rpc_pipefs",
        "nsfs",      "squashfs",    "overlay",    "selinuxfs",  "nfsd",       "fuse.gvfsd-fuse",
        "fuse.portal", "fuse.lxcfs", "fuse.snapfuse", "devfs",  "shm",        "none",
    };
    return pseudo.count(type) > 0;
}

std::vector<Volume> Volumes::parseMountInfo(std::string_view text, const std::string& sysRoot) {
    std::vector<Volume> volumes;
    std::unordered_set<std::string> seen;
    size_t start = 0;
    // Each line holds mount ID, parent ID, major:minor, root, mount point, options, any optional
    // fields, then "-", type, source and super options.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        const std::vector<std::string_view> fields = splitFields(line);
        size_t separator = 0;
        // Optional fields vary in number, so "-" is searched from index 6. A line without it, or
        // without both a type and a source after it, is skipped.
        for (size_t i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator == 0 || separator + 2 >= fields.size()) continue;

        Volume volume;
        const std::string_view numbers = fields[2];
        const size_t colon = numbers.find(':');
        if (colon == std::string_view::npos) continue;
        volume.major = static_cast<unsigned>(std::strtoul(std::string(numbers.substr(0, colon)).c_str(), nullptr, 10));
        volume.minor = static_cast<unsigned>(std::strtoul(std::string(numbers.substr(colon + 1)).c_str(), nullptr, 10));
        volume.rootInFileSystem = unescape(fields[3]);
        volume.mountPoint = unescape(fields[4]);
        volume.readOnly = hasOption(fields[5], "ro");
        volume.fileSystem = std::string(fields[separator + 1]);
        volume.device = unescape(fields[separator + 2]);
        volume.isMain = volume.mountPoint == "/";

        // The root is kept whatever its type. Other mounts are dropped when their type is pseudo
        // or when they lie at or under /proc, /sys, /dev, /snap or /run, except under /run/media.
        if (!volume.isMain) {
            if (isPseudoFileSystem(volume.fileSystem)) continue;
            const std::string& point = volume.mountPoint;
            // Component-wise prefix test: "/devices" is not under "/dev", but "/dev/shm" is.
            const auto under = [&point](std::string_view prefix) {
                return point == prefix || (point.size() > prefix.size() && point.compare(0, prefix.size(), prefix) == 0 &&
                                           point[prefix.size()] == '/');
            };
            if (under("/proc") || under("/sys") || under("/dev") || under("/snap") ||
                (under("/run") && !under("/run/media"))) {
                continue;
            }
        }
        // A later mount on the same point hides the earlier one.
        if (!seen.insert(volume.mountPoint).second) {
            // At most one earlier entry can share the point, because each earlier duplicate was
            // already removed this way.
            for (auto it = volumes.begin(); it != volumes.end(); ++it) {
                if (it->mountPoint == volume.mountPoint) {
                    volumes.erase(it);
                    break;
                }
            }
        }
        // Major number 0 marks a file system with no block device behind it, so sysfs is not
        // asked.
        volume.removable = volume.major != 0 && isRemovableDevice(volume.major, volume.minor, sysRoot);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

// Maps each mount's makedev(major, minor) to its type without any filtering. When two lines share
// a device, the later one wins.
std::unordered_map<dev_t, std::string> Volumes::fileSystemsByDevice(std::string_view text) {
    std::unordered_map<dev_t, std::string> types;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> fields = splitFields(text.substr(start, end - start));
        start = end + 1;
        size_t separator = 0;
        for (size_t i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator == 0 || separator + 1 >= fields.size()) continue;
        const std::string numbers(fields[2]);
        const size_t colon = numbers.find(':');
        if (colon == std::string::npos) continue;
        const auto major = static_cast<unsigned>(std::strtoul(numbers.substr(0, colon).c_str(), nullptr, 10));
        const auto minor = static_cast<unsigned>(std::strtoul(numbers.substr(colon + 1).c_str(), nullptr, 10));
        types[makedev(major, minor)] = std::string(fields[separator + 1]);
    }
    return types;
}

std::unordered_map<dev_t, std::string> Volumes::fileSystemsByDevice() {
    std::ifstream stream("/proc/self/mountinfo");
    std::stringstream text;
    text << stream.rdbuf();
    return fileSystemsByDevice(text.str());
}

std::vector<Volume> Volumes::mounted() {
    std::ifstream stream("/proc/self/mountinfo");
    std::stringstream text;
    text << stream.rdbuf();
    std::vector<Volume> volumes = parseMountInfo(text.str());
    // Drops non-root mounts whose point exists but is not a folder, such as a bind-mounted file. A
    // point that stat cannot reach is kept.
    std::erase_if(volumes, [](const Volume& volume) {
        if (volume.isMain) return false;
        struct stat status {};
        return ::stat(volume.mountPoint.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
    });
    return volumes;
}

std::optional<Volume> Volumes::mainVolume() {
    for (Volume& volume : mounted()) {
        if (volume.isMain) return std::move(volume);
    }
    return std::nullopt;
}

std::optional<Volume> Volumes::volumeForPath(const std::string& path) { return volumeForPath(path, mounted()); }

// Longest mount point containing the path on a component boundary: for "/media/usb/a" with "/" and
// "/media/usb", "/media/usb" wins, while "/media/usbkey" gets "/". The path is compared as given,
// without resolving links or relative parts.
std::optional<Volume> Volumes::volumeForPath(const std::string& path, const std::vector<Volume>& volumes) {
    const Volume* best = nullptr;
    for (const Volume& volume : volumes) {
        const std::string& point = volume.mountPoint;
        const bool contains = point == "/" || path == point ||
                              (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
                               path[point.size()] == '/');
        if (contains && (best == nullptr || point.size() > best->mountPoint.size())) best = &volume;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

// Byte sizes are block counts times the fragment size, or times the block size when the fragment
// size is 0. available counts blocks open to unprivileged users, while free also counts those
// reserved.
std::optional<VolumeCapacity> Volumes::capacity(const std::string& mountPoint) {
    struct statvfs status {};
    if (::statvfs(mountPoint.c_str(), &status) != 0) return std::nullopt;
    const std::uint64_t unit = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    VolumeCapacity result;
    result.total = static_cast<std::uint64_t>(status.f_blocks) * unit;
    result.available = static_cast<std::uint64_t>(status.f_bavail) * unit;
    result.free = static_cast<std::uint64_t>(status.f_bfree) * unit;
    return result;
}

// Resolves the sysfs link dev/block/MAJ:MIN to the device folder. A resolved path holding "/usb"
// counts as removable; otherwise the removable file decides.
bool Volumes::isRemovableDevice(unsigned major, unsigned minor, const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path link = fs::path(sysRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    const fs::path device = fs::canonical(link, error);
    if (error) return false;
    if (device.string().find("/usb") != std::string::npos) return true;
    // A partition has no flag of its own; its disk is the parent folder.
    if (fs::exists(device / "removable", error)) return readFlag(device / "removable");
    if (fs::exists(device / "partition", error)) return readFlag(device.parent_path() / "removable");
    return false;
}

// Lists the files folders found at the volume's top: the shared .Trash/<uid>/files first, then
// .Trash-<uid>/files. Either is left out when missing or failing its checks, so the result may be
// empty. For the root, top is empty text, so the paths begin "/.Trash".
std::vector<std::string> Volumes::trashFolders(const Volume& volume, uid_t uid) {
    std::vector<std::string> result;
    const std::string top = volume.mountPoint == "/" ? std::string() : volume.mountPoint;
    const std::string id = std::to_string(uid);
    struct stat status {};
    // The shared .Trash only counts when it is a real sticky folder, so nobody can plant a link there.
    const std::string shared = top + "/.Trash";
    if (::lstat(shared.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) {
        // Anyone may add to the sticky folder: the user's own entry must be a real folder too.
        const std::string mine = shared + "/" + id;
        const std::string files = mine + "/files";
        // lstat does not follow links, so a link standing where a folder should be fails S_ISDIR.
        if (::lstat(mine.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            ::lstat(files.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            result.push_back(files);
    }
    const std::string own = top + "/.Trash-" + id + "/files";
    if (::lstat(own.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        const std::string folder = top + "/.Trash-" + id;
        struct stat folderStatus {};
        // The per-user folder must belong to uid, so a folder made by another user is not used.
        if (::lstat(folder.c_str(), &folderStatus) == 0 && S_ISDIR(folderStatus.st_mode) && folderStatus.st_uid == uid) {
            result.push_back(own);
        }
    }
    return result;
}

}  // namespace platform::foundation
