#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helper {

// Every path the installed packages own, from dpkg's file lists (`<package>[:arch].list`, one path
// a line). Paths are compared in their merged-/usr spelling, since /bin/x and /usr/bin/x name one
// file on a merged system and the lists use either.
class PackageFiles {
public:
    // Reads every list in `listFolder`. A missing folder means no package manager and gives an empty
    // index; a folder or list that cannot be read leaves the index unusable (`complete()` false).
    static PackageFiles load(const std::string& listFolder);

    bool complete() const { return complete_; }
    // The package that lists `path` itself.
    std::optional<std::string> owner(const std::string& path) const;
    // A package that lists something strictly inside `path`.
    std::optional<std::string> ownerInside(const std::string& path) const;

    // "/bin/x" → "/usr/bin/x" (likewise /sbin and the /lib folders); other paths unchanged.
    static std::string usrMerged(const std::string& path);

private:
    struct Entry {
        uint32_t offset;  // into text_, merged spelling
        uint32_t length;
        uint32_t package;
    };
    std::string_view pathOf(const Entry& entry) const { return {text_.data() + entry.offset, entry.length}; }
    const Entry* firstNotBefore(std::string_view path) const;

    std::string text_;            // every listed path, one after another
    std::vector<Entry> entries_;  // sorted by path
    std::vector<std::string> packages_;
    bool complete_ = true;
};

}  // namespace helper
