/*
 * Reads an item's status without following links, using statx and switching to fstatat for the
 * rest of the process once statx is refused, and wraps that status with a path and name in
 * FileAttributes. Content type, description and icon come from the shared ContentTypes registry;
 * the content type is computed once per object and then kept. Owner names come from the password
 * database and are cached per user id across threads. Deletability combines an lstat of the item
 * with the access rights and sticky bit of its parent folder.
 */
#include "platform/foundation/FileAttributes.h"

#include "platform/foundation/ContentTypes.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::foundation {

namespace {

// Whole seconds plus nanoseconds, cast to the system clock's tick: a stamp of 3 s and 500000000 ns
// gives a point 3.5 s after the epoch.
FileTime toTime(const struct statx_timestamp& stamp) {
    return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                   std::chrono::nanoseconds(stamp.tv_nsec)));
}

// The same conversion for the struct timespec fields that fstatat fills.
FileTime toTime(const struct timespec& stamp) {
    return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                   std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Only three kinds are told apart; devices, sockets and FIFOs all become Other.
FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) return FileType::Regular;
    if (S_ISDIR(mode)) return FileType::Directory;
    if (S_ISLNK(mode)) return FileType::Symlink;
    return FileType::Other;
}

// Trailing slashes are dropped first, so "/a/b/" gives "/a". A bare name gives ".", and "/a" or
// "/" gives "/".
std::string parentOf(const std::string& path) {
    std::string_view view(path);
    while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
    const size_t slash = view.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(view.substr(0, slash));
}

// Uses the same slash trimming as parentOf: "/a/b/" gives "b", "name" gives itself, and "/" gives
// an empty name.
std::string lastComponent(const std::string& path) {
    std::string_view view(path);
    while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
    const size_t slash = view.rfind('/');
    return std::string(slash == std::string_view::npos ? view : view.substr(slash + 1));
}

}  // namespace

// AT_SYMLINK_NOFOLLOW makes statx describe a link itself, and AT_NO_AUTOMOUNT keeps it from
// mounting an automount point. Only ENOSYS and EPERM switch to fstatat. Any other error, such as
// ENOENT, returns nothing and leaves errno as statx set it.
std::optional<FileStatus> FileStatus::at(int directoryFd, const char* name) {
    // Some sandboxes refuse statx; remember that and use fstatat from then on.
    static std::atomic<bool> statxWorks{true};
    FileStatus result;
    if (statxWorks.load(std::memory_order_relaxed)) {
        struct statx buffer {};
        if (::statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_BASIC_STATS | STATX_BTIME, &buffer) == 0) {
            result.mode = buffer.stx_mode;
            result.type = typeOf(buffer.stx_mode);
            result.uid = buffer.stx_uid;
            result.gid = buffer.stx_gid;
            result.device = makedev(buffer.stx_dev_major, buffer.stx_dev_minor);
            result.inode = buffer.stx_ino;
            result.linkCount = buffer.stx_nlink;
            result.size = static_cast<std::int64_t>(buffer.stx_size);
            // Block counts are in 512-byte units whatever the file system's block size, so 8
            // blocks means 4096 bytes.
            result.allocatedSize = static_cast<std::int64_t>(buffer.stx_blocks) * 512;
            result.modificationDate = toTime(buffer.stx_mtime);
            result.changeDate = toTime(buffer.stx_ctime);
            result.accessDate = toTime(buffer.stx_atime);
            // The kernel leaves STATX_BTIME out of the mask when the file system keeps no birth
            // time; the modification date then stands in, as FileStatus promises.
            result.hasBirthDate = (buffer.stx_mask & STATX_BTIME) != 0;
            result.birthDate = result.hasBirthDate ? toTime(buffer.stx_btime) : result.modificationDate;
            return result;
        }
        if (errno != ENOSYS && errno != EPERM) return std::nullopt;
        // Relaxed order is enough because the flag guards no other data; a race only costs one
        // more statx attempt.
        statxWorks.store(false, std::memory_order_relaxed);
    }
    struct stat buffer {};
    if (::fstatat(directoryFd, name, &buffer, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    result.mode = buffer.st_mode;
    result.type = typeOf(buffer.st_mode);
    result.uid = buffer.st_uid;
    result.gid = buffer.st_gid;
    result.device = buffer.st_dev;
    result.inode = buffer.st_ino;
    result.linkCount = buffer.st_nlink;
    result.size = buffer.st_size;
    result.allocatedSize = static_cast<std::int64_t>(buffer.st_blocks) * 512;
    result.modificationDate = toTime(buffer.st_mtim);
    result.changeDate = toTime(buffer.st_ctim);
    result.accessDate = toTime(buffer.st_atim);
    // fstatat gives no birth time, so hasBirthDate keeps its false default.
    result.birthDate = result.modificationDate;
    return result;
}

std::optional<FileStatus> FileStatus::of(const std::string& path) {
    // An empty path is rejected up front with ENOENT, so callers see the same errno as for a
    // missing item.
    if (path.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    return at(AT_FDCWD, path.c_str());
}

std::optional<FileAttributes> FileAttributes::read(const std::string& path) {
    std::optional<FileStatus> status = FileStatus::of(path);
    if (!status) return std::nullopt;
    return fromStatus(path, *status);
}

FileAttributes FileAttributes::fromStatus(std::string path, const FileStatus& status) {
    FileAttributes attributes;
    // The name is taken before the path is moved from, since both read the same string.
    attributes.name_ = lastComponent(path);
    attributes.path_ = std::move(path);
    attributes.status_ = status;
    return attributes;
}

std::optional<std::int64_t> FileAttributes::size() const {
    if (status_.type == FileType::Regular) return status_.size;
    return std::nullopt;
}

// A name counts as a package only when its extension is non-empty and the registry lists that
// extension; "Foo" with no extension never qualifies.
bool FileAttributes::isPackageName(std::string_view name) {
    const std::string extension = ContentTypes::extensionOf(name);
    return !extension.empty() && ContentTypes::isPackageExtension(extension);
}

const std::string& FileAttributes::contentType() const {
    // The first call asks the shared registry, passing the path and whether the item is a folder
    // or a link. Later calls return the kept string.
    if (!contentType_) {
        contentType_ = ContentTypes::shared().identifierForFile(path_, isDirectory(), isSymlink());
    }
    return *contentType_;
}

std::string FileAttributes::typeDescription() const { return ContentTypes::shared().description(contentType()); }

std::string FileAttributes::iconName() const { return ContentTypes::shared().iconName(contentType()); }

// The lock is held only for the lookup and the insert, not across getpwuid_r, so two threads may
// resolve the same uid at once. emplace then keeps whichever name was stored first.
std::string FileAttributes::ownerNameOf(uid_t uid) {
    static std::mutex mutex;
    static std::unordered_map<uid_t, std::string> cache;
    {
        std::lock_guard lock(mutex);
        if (const auto found = cache.find(uid); found != cache.end()) return found->second;
    }
    std::string name = std::to_string(uid);
    // sysconf may answer -1 when there is no fixed limit. In that case 16384 bytes is the starting
    // size, and it doubles on each ERANGE.
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(bufferSize > 0 ? bufferSize : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // A uid with no account, or a failed lookup, keeps the decimal text (1234 gives "1234"), and
    // that text is cached as well.
    if (found != nullptr && found->pw_name != nullptr) name = found->pw_name;
    std::lock_guard lock(mutex);
    cache.emplace(uid, name);
    return name;
}

std::string FileAttributes::currentUserName() { return ownerNameOf(::geteuid()); }

FolderAccess FolderAccess::of(const std::string& folder) {
    FolderAccess access;
    // AT_EACCESS checks with the effective ids, matching geteuid in allowsRemovalOf. Both write
    // and search access are needed to unlink an entry.
    access.writable = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    struct stat status {};
    // stat follows links, so a folder path that is a link reports the target's sticky bit and
    // owner. When stat fails, the folder is taken as not writable.
    if (::stat(folder.c_str(), &status) != 0) {
        access.writable = false;
        return access;
    }
    access.sticky = (status.st_mode & S_ISVTX) != 0;
    access.owner = status.st_uid;
    return access;
}

bool FolderAccess::allowsRemovalOf(uid_t itemOwner) const { return allowsRemovalOf(itemOwner, ::geteuid()); }

// Example: in a writable sticky folder owned by uid 0, user 1000 may remove an item owned by 1000
// but not one owned by 1001.
bool FolderAccess::allowsRemovalOf(uid_t itemOwner, uid_t self) const {
    if (!writable) return false;
    return self == 0 || !sticky || itemOwner == self || owner == self;
}

bool FileAttributes::isDeletablePath(const std::string& path) {
    const std::optional<FileStatus> item = FileStatus::of(path);
    if (!item) return false;
    const std::string parent = parentOf(path);
    // Only "/" is its own parent, and it has no folder to be removed from. A bare name is checked
    // against ".", the working folder.
    if (parent == path) return false;
    return FolderAccess::of(parent).allowsRemovalOf(item->uid);
}

}  // namespace platform::foundation
