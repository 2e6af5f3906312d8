/*
 * Decides whether the root helper may remove, shred or move a path, returning a refusal reason or
 * nothing. A single path goes through the PathGuard rules, then literal checks against system
 * trees, the helper's own files and the dpkg file lists, then those literal checks again with its
 * parent folders' links resolved. Moves and extension removals first apply the extension-folder
 * rules to the path texts, then the single-path check to each path. The package lists are loaded
 * once, in the constructor.
 */
#include "helper-tool/RootPolicy.h"

#include <climits>
#include <cstdlib>

#include "helper-tool/PathGuard.h"

namespace helper {

namespace {

constexpr const char* kTwinSuffix = " Disabled";
constexpr const char* kProtected = "protected system path";
constexpr const char* kOwnFile = "the helper's own file";

// Component-aware prefix test: "/usr/bin" is inside "/usr" but "/usrlocal" is not, because the
// character after the prefix must be '/'. "/" holds every path.
bool isSameOrInside(const std::string& path, const std::string& folder) {
    if (folder == "/") {
        return true;
    }
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Either path is the other or lies inside it: removing one would remove or replace the other.
bool overlaps(const std::string& a, const std::string& b) {
    return isSameOrInside(a, b) || isSameOrInside(b, a);
}

// Works on text only: "/a/b" gives "/a", while "/a" and a name with no slash both give "/".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The path with the links of its parent folders resolved, when they exist.
std::optional<std::string> throughLinks(const std::string& path) {
    // Only the parent is resolved, so a final link is judged where it lies, not where it points,
    // and a missing parent yields nothing. Example: with /opt/x a link to /etc, "/opt/x/f" becomes
    // "/etc/f".
    char resolved[PATH_MAX];
    if (::realpath(parentOf(path).c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    const std::string parent = resolved;
    const std::string name = path.substr(path.rfind('/') + 1);
    return parent == "/" ? "/" + name : parent + "/" + name;
}

std::string resolvedOrSelf(const std::string& path) {
    char resolved[PATH_MAX];
    // Keeps the text as given when realpath fails, as for a file that does not exist.
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool endsWithTwinSuffix(const std::string& folder) {
    const std::string suffix = kTwinSuffix;
    // Strictly longer, so " Disabled" on its own is not a twin.
    return folder.size() > suffix.size() &&
           folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    for (const auto& item : list) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

}  // namespace

RootPolicy::RootPolicy(RootPolicySettings settings)
    : settings_(std::move(settings)), packages_(PackageFiles::load(settings_.packageLists)) {
    // Own files are compared by real path, so a config reached through a link still matches the
    // resolved spelling that refusal checks.
    for (auto& file : settings_.ownFiles) {
        file = resolvedOrSelf(file);
    }
}

const std::vector<std::string>& RootPolicy::protectedTrees() {
    static const std::vector<std::string> trees = {
        "/etc",    "/boot", "/usr", "/bin", "/sbin", "/lib",     "/lib32",     "/lib64",
        "/libx32", "/proc", "/sys", "/dev", "/run",  "/var/lib", "/var/spool", "/root"};
    return trees;
}

std::vector<std::string> RootPolicy::extensionFolders(const std::string& rootPrefix) {
    std::vector<std::string> folders;
    // With an empty prefix this yields six entries: "/Library/Spotlight", "/Library/Spotlight
    // Disabled", and so on.
    for (const char* folder :
         {"/Library/Spotlight", "/Library/PreferencePanes", "/Library/Internet Plug-Ins"}) {
        folders.push_back(rootPrefix + folder);
        folders.push_back(rootPrefix + folder + kTwinSuffix);
    }
    return folders;
}

std::optional<std::string> RootPolicy::partnerFolder(const std::vector<std::string>& folders,
                                                     const std::string& folder) {
    if (!contains(folders, folder)) {
        return std::nullopt;
    }
    const std::string suffix = kTwinSuffix;
    // Strips or appends the suffix: "X Disabled" pairs with "X" and "X" with "X Disabled"; both
    // must be listed.
    const std::string partner =
        endsWithTwinSuffix(folder) ? folder.substr(0, folder.size() - suffix.size()) : folder + suffix;
    if (!contains(folders, partner)) {
        return std::nullopt;
    }
    return partner;
}

std::optional<std::string> RootPolicy::extensionMoveRefusal(const std::vector<std::string>& folders,
                                                            const std::string& from, const std::string& to) {
    const auto partner = partnerFolder(folders, parentOf(from));
    if (!partner) {
        return "source outside the extension folders";
    }
    // Exact text comparison, so `to` must be a direct child of the partner, not deeper.
    if (parentOf(to) != *partner) {
        return "destination outside the partner folder " + *partner;
    }
    return std::nullopt;
}

std::optional<std::string> RootPolicy::literalRefusal(const std::string& path) const {
    for (const auto& tree : protectedTrees()) {
        // Overlap works both ways: "/var" is refused because it holds "/var/lib", and "/" is
        // refused outright.
        if (overlaps(path, tree)) {
            return kProtected;
        }
    }
    for (const auto& file : settings_.ownFiles) {
        if (overlaps(path, file)) {
            return kOwnFile;
        }
    }
    // When the lists could not be read, every path that passed the first two checks is refused.
    if (!packages_.complete()) {
        return "package file lists unreadable";
    }
    if (const auto package = packages_.owner(path)) {
        return "owned by package " + *package;
    }
    if (const auto package = packages_.ownerInside(path)) {
        return "holds files of package " + *package;
    }
    return std::nullopt;
}

std::optional<std::string> RootPolicy::refusal(const std::string& path) const {
    if (auto why = PathGuard::refusal(path)) {
        return why;
    }
    if (auto why = literalRefusal(path)) {
        return why;
    }
    const auto resolved = throughLinks(path);
    // Only the resolved spelling's result is returned here, because the literal spelling has
    // already passed.
    if (resolved && *resolved != path) {
        return literalRefusal(*resolved);
    }
    return std::nullopt;
}

std::optional<std::string> RootPolicy::extensionRemovalRefusal(const std::string& path) const {
    // The parent text must match a configured folder exactly, so only direct children qualify.
    if (!contains(settings_.extensionFolders, parentOf(path))) {
        return "outside the extension folders";
    }
    return refusal(path);
}

std::optional<std::string> RootPolicy::moveRefusal(const std::string& from, const std::string& to) const {
    // The extension rule runs before either end is checked, so a move outside the folders reports
    // that reason first.
    if (auto why = extensionMoveRefusal(settings_.extensionFolders, from, to)) {
        return why;
    }
    if (auto why = refusal(from)) {
        return why;
    }
    return refusal(to);
}

}  // namespace helper
