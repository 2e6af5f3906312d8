/*
 * Implements PathGuard's checked remove, move and shred. Each operation first validates the path
 * text with refusal. It then opens the parent folder with openFolderNoLinks, which uses openat2
 * with link resolution disabled or, on kernels without openat2, a walk from "/" with O_NOFOLLOW on
 * every component. The last component is acted on relative to that open descriptor, through
 * fstatat, unlinkat, renameat2 or the shred service. Descriptor closes each opened folder when it
 * goes out of scope, and error texts come from strerror.
 */
#include "helper-tool/PathGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace helper {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // Assignment swaps the descriptors, so the one held before is closed when `other` is
    // destroyed.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string errnoText(int code) {
    return std::strerror(code);
}

// Splits after the leading slash and keeps empty parts: "/a/b" → {"a","b"}, "/a//b" →
// {"a","","b"}, "/a/" → {"a",""}. refusal relies on those empty parts to reject doubled and
// trailing slashes.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// Opens `folder` (an absolute, checked path) as a directory without following any link.
// openat2 does it in one call; older kernels get the same walk done by hand.
Descriptor openFolderNoLinks(const std::string& folder, int& error) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // With RESOLVE_NO_SYMLINKS, a link anywhere in the path makes the call fail instead of being
    // followed.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
    if (fd >= 0) {
        return Descriptor(static_cast<int>(fd));
    }
    // Only ENOSYS, from a kernel without openat2, falls back to the manual walk. Any other failure
    // is returned as it is.
    if (errno != ENOSYS) {
        error = errno;
        return Descriptor();
    }
    Descriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The root needs no walk, and components("/") would yield one empty part.
    if (folder == "/") {
        return current;
    }
    for (const auto& part : components(folder)) {
        Descriptor next(
            ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            error = errno;
            return Descriptor();
        }
        // Each step opens the next component relative to the previous descriptor, and the move
        // assignment closes the previous one.
        current = std::move(next);
    }
    return current;
}

struct Parent {
    Descriptor folder;
    std::string name;
};

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A slash at position 0 means the parent is the root: "/etc" → "/", while "/etc/x" → "/etc".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool openParent(const std::string& path, Parent& parent, std::string& error) {
    // Checking here means every operation rejects a bad path before it opens anything.
    if (const auto why = PathGuard::refusal(path)) {
        error = *why;
        return false;
    }
    int code = 0;
    parent.folder = openFolderNoLinks(parentOf(path), code);
    if (!parent.folder.valid()) {
        error = errnoText(code);
        return false;
    }
    parent.name = lastComponent(path);
    return true;
}

// Removes the entry `name` of the open folder `folderFd`; folders are emptied first, links inside
// are removed as links. Goes on after a failure so as much as possible is gone, and reports the
// first failure.
bool removeEntry(int folderFd, const std::string& name, std::string& error) {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes a link describe itself, so links are unlinked and never descended
    // into.
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errnoText(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
            error = errnoText(errno);
            return false;
        }
        return true;
    }
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        error = errnoText(errno);
        ::close(fd);
        return false;
    }
    // Names are collected before any removal so the folder does not change while readdir is
    // walking it.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") {
            names.push_back(child);
        }
    }
    bool ok = true;
    for (const auto& child : names) {
        std::string childError;
        // Children are removed relative to this folder's own descriptor, not by path text.
        if (!removeEntry(::dirfd(dir), child, childError)) {
            if (ok) {
                error = childError;
            }
            ok = false;
        }
    }
    ::closedir(dir);
    // The folder itself is removed only when all its children were. Otherwise the first child's
    // error is the one kept.
    if (ok && ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) {
        error = errnoText(errno);
        ok = false;
    }
    return ok;
}

// Creates the last component of `folder` in its existing parent, opened without following links.
bool createFolder(const std::string& folder, std::string& error) {
    int code = 0;
    const Descriptor parent = openFolderNoLinks(parentOf(folder), code);
    if (!parent.valid()) {
        error = errnoText(code);
        return false;
    }
    // EEXIST is accepted, so an existing destination folder is not a failure. If that name is not
    // a folder, the later openParent of the destination fails instead.
    if (::mkdirat(parent.get(), lastComponent(folder).c_str(), 0755) != 0 && errno != EEXIST) {
        error = errnoText(errno);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> PathGuard::refusal(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return "Path refused: not absolute";
    }
    if (path == "/") {
        return "Path refused: the root folder";
    }
    if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos) {
        return "Path refused: malformed";
    }
    for (const auto& part : components(path)) {
        if (part.empty() || part == "." || part == "..") {
            return "Path refused: not normalised";
        }
    }
    return std::nullopt;
}

bool PathGuard::removeItem(const std::string& path, std::string& error) {
    Parent parent;
    if (!openParent(path, parent, error)) {
        return false;
    }
    return removeEntry(parent.folder.get(), parent.name, error);
}

bool PathGuard::moveItem(const std::string& from, const std::string& to, bool createDestinationFolder,
                         std::string& error) {
    Parent source;
    if (!openParent(from, source, error)) {
        return false;
    }
    // The destination text is checked before any folder is created for it.
    if (const auto why = refusal(to)) {
        error = *why;
        return false;
    }
    // When the parent is "/" there is nothing to create.
    if (createDestinationFolder && parentOf(to) != "/") {
        std::string ignored;
        createFolder(parentOf(to), ignored);  // a failure here shows up as the move's own failure
    }
    Parent destination;
    if (!openParent(to, destination, error)) {
        return false;
    }
    // RENAME_NOREPLACE makes an existing destination fail with EEXIST, and renameat2 fails with
    // EXDEV across file systems.
    if (::renameat2(source.folder.get(), source.name.c_str(), destination.folder.get(),
                    destination.name.c_str(), RENAME_NOREPLACE) != 0) {
        error = errnoText(errno);
        return false;
    }
    return true;
}

bool PathGuard::shredItem(const std::string& path, int64_t oneBufferLimit,
                          kelvra::ShredFileService::Result& shredResult, std::string& removeError) {
    Parent parent;
    std::string error;
    if (!openParent(path, parent, error)) {
        // A refused or unopenable path is reported through shredResult, and removeError is left
        // unchanged.
        shredResult = {{"FALSE", error}};
        return false;
    }
    kelvra::ShredFileService passes(path);
    passes.setOneBufferLimit(oneBufferLimit);
    passes.setSingleLinkOnly(true);
    // The passes work on the name relative to the parent folder already opened, not on the path
    // text.
    shredResult = passes.shredFileAt(parent.folder.get(), parent.name);
    // When the passes fail, the file stays in place and removeError is untouched. Only a failed
    // unlink after successful passes fills removeError.
    if (!kelvra::ShredFileService::succeeded(shredResult)) {
        return false;
    }
    if (::unlinkat(parent.folder.get(), parent.name.c_str(), 0) != 0) {
        removeError = errnoText(errno);
        return false;
    }
    return true;
}

}  // namespace helper
