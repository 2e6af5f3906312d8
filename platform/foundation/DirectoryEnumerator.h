#pragma once

#include "platform/foundation/FileAttributes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::foundation {

// Options of a walk; they combine with |.
enum class EnumerationOptions : unsigned {
    None = 0,
    DirectChildrenOnly = 1u << 0,   // never enter a folder below the root
    SkipPackageContents = 1u << 1,  // list a package but not what is inside it
    SkipHidden = 1u << 2,           // neither list nor enter items whose name starts with "."
};

constexpr EnumerationOptions operator|(EnumerationOptions a, EnumerationOptions b) {
    return static_cast<EnumerationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(EnumerationOptions set, EnumerationOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

// Pre-order walk of a folder tree. Every folder's entries come in byte order of their names, so the
// result does not depend on the file system's listing order. Symbolic links are listed, never
// followed. Folders are opened relative to their parent's descriptor with O_NOFOLLOW, so a folder
// swapped for a link during the walk is not entered. A folder that cannot be opened or listed is
// reported to the error handler and passed over; the walk goes on.
//
// Not thread-safe: one thread drives one enumerator.
class DirectoryEnumerator {
public:
    struct Entry {
        std::string path;  // root path joined with the relative path
        std::string name;
        int level = 0;     // 1 for the root's own children
        FileStatus status;

        FileAttributes attributes() const { return FileAttributes::fromStatus(path, status); }
        bool isDirectory() const { return status.type == FileType::Directory; }
    };

    // Called with the path that failed and the errno value; answering false ends the walk.
    using ErrorHandler = std::function<bool(const std::string& path, int error)>;

    // `followRootLink` opens the root even when it is a link to a folder (the caller chose the
    // root); links below the root are never followed.
    explicit DirectoryEnumerator(std::string root, EnumerationOptions options = EnumerationOptions::None,
                                 ErrorHandler errorHandler = {}, bool followRootLink = false);
    ~DirectoryEnumerator();
    DirectoryEnumerator(const DirectoryEnumerator&) = delete;
    DirectoryEnumerator& operator=(const DirectoryEnumerator&) = delete;

    // Whether the root is a folder that could be opened and listed.
    bool isOpen() const { return open_; }

    // The next entry, or nullptr at the end. The entry stays valid until the next call.
    const Entry* next();

    // Level of the entry last returned (0 before the first).
    int level() const { return current_.level; }
    // Do not enter the folder last returned.
    void skipDescendants() { descendPending_ = false; }

private:
    struct Frame;

    bool report(const std::string& path, int error);
    bool openFrame(int parentFd, const std::string& name, std::string path, int level);
    int frameFd(size_t index);

    std::string root_;
    EnumerationOptions options_;
    ErrorHandler errorHandler_;
    std::vector<std::unique_ptr<Frame>> stack_;
    std::vector<char> buffer_;
    Entry current_;
    bool descendPending_ = false;
    bool open_ = false;
    bool stopped_ = false;
    size_t openFds_ = 0;
};

}  // namespace platform::foundation
