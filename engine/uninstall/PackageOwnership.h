#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kelvra {

// What the system's package manager installed: the paths of the root-prefixed
// /var/lib/dpkg/info/*.list files. Such a path is the package manager's to remove, never ours.
class PackageOwnership {
public:
    static PackageOwnership& shared();

    // Folders resolved with realpath, each once, for one batch of questions (the items of one
    // application share a few parent folders). Lives for the batch only, so a folder replaced later
    // is resolved anew by the next batch. One thread uses one.
    class FolderResolver {
    public:
        std::optional<std::string> resolve(const std::string& folder);

    private:
        std::unordered_map<std::string, std::optional<std::string>> resolved_;
    };

    // Whether dpkg lists the real location of `path`: its parent resolved with realpath, its own
    // name kept (a link is judged where it lies, not where it points). Paths whose real location
    // is in the home folder are never owned and load nothing; the lists load once, at the first
    // other question (again when the root prefix has changed). Thread-safe.
    bool owns(const std::string& path);
    // The same, resolving folders through `folders`.
    bool owns(const std::string& path, FolderResolver& folders);

    // The real location of `path` as above; nothing when its parent cannot be resolved.
    static std::optional<std::string> realLocation(const std::string& path);
    static std::optional<std::string> realLocation(const std::string& path, FolderResolver& folders);
    // The same path under merged /usr: /bin/x <-> /usr/bin/x, likewise sbin and the lib folders;
    // nothing for other paths.
    static std::optional<std::string> mergedUsrAlias(const std::string& path);

private:
    void loadLocked(const std::string& rootPrefix);

    std::mutex mutex_;
    std::optional<std::string> loadedRoot_;    // guarded by mutex_
    std::unordered_set<std::string> listed_;  // guarded by mutex_; paths of the target system
};

}  // namespace kelvra
