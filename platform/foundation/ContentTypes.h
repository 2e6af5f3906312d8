#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::foundation {

// Uniform type identifiers: a fixed table from file-name extensions (and MIME types, for content
// sniffed by libmagic) to identifiers, each with the identifiers it conforms to. Scanners group
// files with plain substring tests on the tree ("image", "movie", "audio", "archive", "document"),
// so the identifiers are chosen to make those tests right: a disk image is "public.disk-image",
// never a picture.
class ContentTypes {
public:
    static const ContentTypes& shared();

    // Identifier of an extension (without the dot, any case); empty when the table has none.
    std::string identifierForExtension(std::string_view extension) const;
    // Identifier of a MIME type as libmagic reports it; empty when unknown.
    std::string identifierForMimeType(std::string_view mimeType) const;

    // Identifier of the item at `path` as lstat sees it: folders, packages and links by kind, files by
    // extension, and files without a known extension by their content (libmagic), "public.data" when
    // nothing is known.
    std::string identifierForPath(const std::string& path) const;
    // Same, with the kind already known (saves the lstat). Without `sniffContent` a file of no known
    // extension is "public.data" and its bytes are not read (cheap enough for every item of a walk).
    std::string identifierForFile(const std::string& path, bool isDirectory, bool isSymlink,
                                  bool sniffContent = true) const;

    // The identifier followed by everything it conforms to, nearest first, each once.
    std::vector<std::string> tree(const std::string& identifier) const;
    // The tree of the item at `path` (identifierForPath, then tree).
    std::vector<std::string> treeForPath(const std::string& path) const;
    bool conformsTo(const std::string& identifier, const std::string& parent) const;

    // A short English description ("JPEG image", "Folder"); "Document" for an unknown identifier.
    std::string description(const std::string& identifier) const;
    // A freedesktop icon-theme name the applications resolve ("image-x-generic", "folder").
    std::string iconName(const std::string& identifier) const;

    // Whether `extension` names a package: a folder that the user sees as one item.
    static bool isPackageExtension(std::string_view extension);
    // Lower-case extension of the last component of `path`; empty when there is none (".bashrc" has none).
    static std::string extensionOf(std::string_view path);

    struct Type {
        std::string identifier;
        std::vector<std::string> parents;
        std::string description;
        std::string iconName;
        std::vector<std::string> tree;  // worked out once, when the table is built
    };

private:
    ContentTypes();
    ~ContentTypes();
    ContentTypes(const ContentTypes&) = delete;
    ContentTypes& operator=(const ContentTypes&) = delete;
    std::string sniff(const std::string& path) const;
    std::vector<std::string> buildTree(const std::string& identifier) const;

    std::unordered_map<std::string, Type> types_;
    std::unordered_map<std::string, std::string> byExtension_;
    std::unordered_map<std::string, std::string> byMimeType_;

    // libmagic handles are not thread-safe: each sniff takes a handle of its own from this pool and
    // gives it back, so a few sniffs run side by side. A handle holds the whole loaded database,
    // so the pool stays small and callers wait for a handle beyond that.
    static constexpr std::size_t kMagicHandles = 4;
    mutable std::mutex magicMutex_;
    mutable std::condition_variable magicReturned_;
    mutable std::vector<void*> magicPool_;  // idle handles, guarded by magicMutex_
    mutable std::size_t magicHandles_ = 0;  // handles made, guarded by magicMutex_
    mutable bool magicFailed_ = false;      // guarded by magicMutex_
};

}  // namespace platform::foundation
