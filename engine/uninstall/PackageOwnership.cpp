/*
 * Decides whether a path belongs to an installed Debian package by looking up its real location in
 * the file lists of dpkg's info folder. The path's parent folder is resolved through a
 * FolderResolver cache, which callers can share across calls. Paths under the home folder are
 * never owned, and a configured root prefix is stripped before the lookup. The lists load lazily
 * under the mutex and reload whenever the root prefix differs from the last one loaded; each
 * listed path is also stored as its merged-/usr twin.
 */
#include "engine/uninstall/PackageOwnership.h"

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::KnownLocations;

namespace {

// True only strictly below folder at a component boundary: /usr/lib/x is under /usr/lib, but
// /usr/libx and /usr/lib itself are not. "/" contains everything and an empty folder contains
// nothing.
bool isUnder(const std::string& path, const std::string& folder) {
    if (folder.empty() || folder == "/") return !folder.empty();
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::optional<std::string> realFolder(const std::string& folder) {
    char buffer[PATH_MAX];
    if (::realpath(folder.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// A folder that cannot be resolved stands as it is written.
std::string resolvedFolder(PackageOwnership::FolderResolver& folders, const std::string& folder) {
    return folders.resolve(folder).value_or(folder);
}

}  // namespace

PackageOwnership& PackageOwnership::shared() {
    static auto* instance = new PackageOwnership();
    return *instance;
}

std::optional<std::string> PackageOwnership::FolderResolver::resolve(const std::string& folder) {
    // Failures are cached as nullopt too, so a folder stays unresolved for this resolver's
    // lifetime.
    if (const auto found = resolved_.find(folder); found != resolved_.end()) return found->second;
    return resolved_.emplace(folder, realFolder(folder)).first->second;
}

std::optional<std::string> PackageOwnership::realLocation(const std::string& path) {
    FolderResolver folders;
    return realLocation(path, folders);
}

std::optional<std::string> PackageOwnership::realLocation(const std::string& path, FolderResolver& folders) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
    std::optional<std::string> real = folders.resolve(parent);
    if (!real) return std::nullopt;
    // Avoids a double slash when the parent is the root.
    if (*real != "/") *real += '/';
    return *real + trimmed.substr(slash + 1);
}

std::optional<std::string> PackageOwnership::mergedUsrAlias(const std::string& path) {
    static const char* const kMerged[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};
    for (const char* folder : kMerged) {
        const std::string plain = folder;
        const std::string usr = "/usr" + plain;
        // Maps in both directions, e.g. /lib/x.so to /usr/lib/x.so and /usr/sbin/ip to /sbin/ip;
        // other paths have no twin.
        if (isUnder(path, plain) || path == plain) return "/usr" + path;
        if (isUnder(path, usr) || path == usr) return path.substr(4);
    }
    return std::nullopt;
}

bool PackageOwnership::owns(const std::string& path) {
    FolderResolver folders;
    return owns(path, folders);
}

bool PackageOwnership::owns(const std::string& path, FolderResolver& folders) {
    const std::optional<std::string> real = realLocation(path, folders);
    if (!real) return false;
    const std::string home = resolvedFolder(folders, KnownLocations::home());
    if (isUnder(*real, home)) return false;
    const std::string root = KnownLocations::rootPrefix();
    // Listed paths are the target system's: a fixture root's own prefix is not part of them.
    std::string target = *real;
    if (!root.empty()) {
        const std::string realRoot = resolvedFolder(folders, root);
        // A path outside the resolved root is never owned. Inside it, the root is cut off, e.g.
        // root /fx with /fx/usr/bin/ls looks up /usr/bin/ls.
        if (!isUnder(target, realRoot)) return false;
        target = target.substr(realRoot.size());
    }
    std::lock_guard lock(mutex_);
    // Reloads whenever the root prefix has changed since the last load.
    if (loadedRoot_ != root) loadLocked(root);
    return listed_.count(target) > 0;
}

void PackageOwnership::loadLocked(const std::string& rootPrefix) {
    listed_.clear();
    loadedRoot_ = rootPrefix;
    const std::string folder = KnownLocations::rootPrefixed("/var/lib/dpkg/info");
    DirectoryEnumerator lists(folder, EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden);
    while (const auto* entry = lists.next()) {
        // Only names ending in ".list" with at least one character before the suffix are read.
        if (entry->name.size() <= 5 || entry->name.compare(entry->name.size() - 5, 5, ".list") != 0) continue;
        std::ifstream in(entry->path);
        std::string line;
        while (std::getline(in, line)) {
            // Only absolute paths are kept; blank and relative lines are skipped.
            if (line.empty() || line.front() != '/') continue;
            if (auto alias = mergedUsrAlias(line)) listed_.insert(std::move(*alias));
            listed_.insert(std::move(line));
        }
    }
}

}  // namespace kelvra
