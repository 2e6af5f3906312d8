#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

using FileTime = std::chrono::system_clock::time_point;

enum class FileType { Regular, Directory, Symlink, Other };

// What one lstat-like call says of an item (statx with AT_SYMLINK_NOFOLLOW, so a link is itself).
struct FileStatus {
    FileType type = FileType::Other;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t linkCount = 1;     // hard links to the inode
    std::int64_t size = 0;           // st_size: logical length
    std::int64_t allocatedSize = 0;  // blocks on disk, in bytes
    FileTime modificationDate{};
    FileTime changeDate{};
    FileTime accessDate{};
    FileTime birthDate{};  // the modification date when the file system keeps no birth time
    bool hasBirthDate = false;

    // Status of `name` in the folder open as `directoryFd` (or a path against AT_FDCWD).
    // On failure gives nothing and leaves errno set.
    static std::optional<FileStatus> at(int directoryFd, const char* name);
    static std::optional<FileStatus> of(const std::string& path);
};

// What a folder allows of removing the items in it, for the calling process.
struct FolderAccess {
    bool writable = false;  // write and search access (ACLs and read-only mounts included)
    bool sticky = false;
    uid_t owner = 0;

    static FolderAccess of(const std::string& folder);
    // In a sticky folder (/tmp, trash roots) only the item's or the folder's owner may unlink; root may always.
    bool allowsRemovalOf(uid_t itemOwner) const;
    // Same, for the effective user `self` (walks ask it once, not once per item).
    bool allowsRemovalOf(uid_t itemOwner, uid_t self) const;
};

// Resource values of one item, read without following a link. Content type, description, icon,
// owner name and deletability are worked out when first asked for, since most walks never ask.
class FileAttributes {
public:
    // Nothing when the item cannot be lstat'ed.
    static std::optional<FileAttributes> read(const std::string& path);
    static FileAttributes fromStatus(std::string path, const FileStatus& status);

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const FileStatus& status() const { return status_; }

    // Logical length of regular files; nothing for folders, links and other kinds, so that no size
    // is ever taken from what a link points to or counted for the link itself.
    std::optional<std::int64_t> size() const;
    std::int64_t allocatedSize() const { return status_.allocatedSize; }
    bool isDirectory() const { return status_.type == FileType::Directory; }
    bool isRegular() const { return status_.type == FileType::Regular; }
    bool isSymlink() const { return status_.type == FileType::Symlink; }
    bool isHidden() const { return isHiddenName(name_); }
    bool isPackage() const { return isDirectory() && isPackageName(name_); }
    FileTime creationDate() const { return status_.birthDate; }
    FileTime modificationDate() const { return status_.modificationDate; }
    uid_t ownerId() const { return status_.uid; }

    const std::string& contentType() const;
    std::string typeDescription() const;
    std::string iconName() const;
    std::string ownerName() const { return ownerNameOf(status_.uid); }
    bool isDeletable() const { return isDeletablePath(path_); }

    static bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }
    static bool isPackageName(std::string_view name);
    // Account name of a user id (cached); the decimal id when the account database has none.
    static std::string ownerNameOf(uid_t uid);
    // Login name of the effective user.
    static std::string currentUserName();
    // Whether this process may remove the item: write and search access to its folder, and, when
    // that folder is sticky, ownership of the item or of the folder (root may always).
    static bool isDeletablePath(const std::string& path);

private:
    std::string path_;
    std::string name_;
    FileStatus status_;
    mutable std::optional<std::string> contentType_;
};

}  // namespace platform::foundation
