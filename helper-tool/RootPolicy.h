#pragma once

#include <optional>
#include <string>
#include <vector>

#include "helper-tool/PackageFiles.h"

namespace helper {

struct RootPolicySettings {
    // The extension folders, each regular folder with its " Disabled" twin (production: the six
    // /Library folders; tests: a fixture's).
    std::vector<std::string> extensionFolders;
    // dpkg's file lists.
    std::string packageLists = "/var/lib/dpkg/info";
    // The helper's program, configuration and unit files.
    std::vector<std::string> ownFiles;
};

// Where the helper may act as root. The allowed user must not become root through it, so root never
// touches the system's own trees, the helper's files or anything a package owns, moves stay between
// an extension folder and its twin, and shreds take files with a single link. A path is judged both
// as spelled and through the links of its parent folders.
//
// One instance serves one request batch: the package lists are read once, when it is made.
class RootPolicy {
public:
    explicit RootPolicy(RootPolicySettings settings);

    // Why root may not remove or shred `path` (a checked, absolute path); nothing when it may.
    std::optional<std::string> refusal(const std::string& path) const;
    // The maintenance delete serves extension removal only: a direct child of an extension folder.
    std::optional<std::string> extensionRemovalRefusal(const std::string& path) const;
    // The maintenance move: both ends pass `refusal` and the extension move rule.
    std::optional<std::string> moveRefusal(const std::string& from, const std::string& to) const;

    // The extension move rule on its own, on the path texts: `from` is a direct child of one of
    // `folders`, and `to` a direct child of that folder's partner (regular ↔ twin) in `folders`.
    static std::optional<std::string> extensionMoveRefusal(const std::vector<std::string>& folders,
                                                           const std::string& from, const std::string& to);
    // "X" ↔ "X Disabled" when both are among `folders`.
    static std::optional<std::string> partnerFolder(const std::vector<std::string>& folders,
                                                    const std::string& folder);
    // The three extension folders of /Library and their twins, under `rootPrefix`.
    static std::vector<std::string> extensionFolders(const std::string& rootPrefix);
    static const std::vector<std::string>& protectedTrees();

private:
    std::optional<std::string> literalRefusal(const std::string& path) const;

    RootPolicySettings settings_;
    PackageFiles packages_;
};

}  // namespace helper
