#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileAttributes.h"

namespace kelvra {

// The resource values a scan may ask of an item. Only what is asked is read: the content type of a
// file without a known extension costs a look at its bytes, the owner a look-up in the account table.
enum class URLResourceKey : unsigned {
    LocalizedName = 1u << 0,
    FileSize = 1u << 1,
    EffectiveIcon = 1u << 2,
    IsDirectory = 1u << 3,
    IsPackage = 1u << 4,
    IsRegularFile = 1u << 5,
    IsHidden = 1u << 6,
    Path = 1u << 7,
    CreationDate = 1u << 8,
    ContentModificationDate = 1u << 9,
    LocalizedTypeDescription = 1u << 10,
    IsSymbolicLink = 1u << 11,
    ContentType = 1u << 12,
    ContentTypeTree = 1u << 13,
    FileAllocatedSize = 1u << 14,
};

class URLResourceKeySet {
public:
    URLResourceKeySet() = default;
    URLResourceKeySet(std::initializer_list<URLResourceKey> keys) {
        for (URLResourceKey key : keys) insert(key);
    }
    void insert(URLResourceKey key) { bits_ |= static_cast<unsigned>(key); }
    bool contains(URLResourceKey key) const { return (bits_ & static_cast<unsigned>(key)) != 0; }
    bool operator==(const URLResourceKeySet&) const = default;

private:
    unsigned bits_ = 0;
};

// Resource values of one item for a key set; a value whose key was not asked for is absent.
// Items are looked at as lstat sees them: a link is a link, never what it points to.
struct URLResourceValues {
    std::optional<std::string> localizedName;
    std::optional<std::int64_t> fileSize;  // regular files only
    std::optional<std::int64_t> fileAllocatedSize;
    std::optional<std::string> effectiveIcon;  // an icon-theme name the applications resolve
    std::optional<bool> isDirectory;
    std::optional<bool> isPackage;
    std::optional<bool> isRegularFile;
    std::optional<bool> isHidden;
    std::optional<bool> isSymbolicLink;
    std::optional<std::string> path;
    std::optional<std::chrono::system_clock::time_point> creationDate;
    std::optional<std::chrono::system_clock::time_point> contentModificationDate;
    std::optional<std::string> localizedTypeDescription;
    std::optional<std::string> contentType;
    std::optional<std::vector<std::string>> contentTypeTree;

    // Nothing when the item cannot be read (missing, or its folder not searchable).
    static std::optional<URLResourceValues> read(const std::string& path, const URLResourceKeySet& keys);
    static URLResourceValues from(const platform::foundation::FileAttributes& attributes,
                                  const URLResourceKeySet& keys);
};

}  // namespace kelvra
