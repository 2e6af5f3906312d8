/*
 * Maps locations of the target platform onto paths on this machine, reading HOME, the XDG
 * variables, the login name and the root prefix afresh on every call. resolve first decides
 * whether a path lies in the home folder. It then matches the part under home against a table of
 * Library folders whose counterparts are the XDG data, configuration, cache and state folders, the
 * trash, or browser data folders. Other absolute paths are moved under the root prefix, and
 * relative text passes through. The password database backs the home folder and the login name
 * when the environment gives nothing usable.
 */
#include "platform/foundation/KnownLocations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "KelvraVersion.h"
#include "platform/foundation/Bundle.h"

namespace platform::foundation {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct PasswordEntry {
    std::string name;
    std::string home;
};

// getpwuid_r returns ERANGE when the buffer is too small, so the buffer doubles from sysconf's
// hint (or 16384 bytes) until the entry fits. The lookup uses the real uid. A missing account or
// any other error gives an empty name and home.
PasswordEntry passwordEntry() {
    struct passwd entry {};
    struct passwd* result = nullptr;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (result == nullptr) return {};
    return {result->pw_name ? result->pw_name : "", result->pw_dir ? result->pw_dir : ""};
}

// A lone "/" is kept, so "/" stays "/" and "/home/a//" becomes "/home/a".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG variable counts only when it holds an absolute path (the base directory rules).
std::string xdgFolder(const char* variable, const char* fallbackUnderHome) {
    const std::string value = environment(variable);
    // A relative value such as "cache" is ignored just like an unset one, and the default under
    // home is used.
    if (!value.empty() && value.front() == '/') return withoutTrailingSlash(value);
    return KnownLocations::home() + "/" + fallbackUnderHome;
}

// `path` equals `prefix` or continues it with "/"; gives the rest (with its leading "/").
bool hasPathPrefix(const std::string& path, const std::string& prefix, std::string& rest) {
    // Compares the first prefix.size() characters, so a shorter path fails. Example:
    // "/Users/ann/x" with prefix "/Users/ann" gives rest "/x", while "/Users/anna" fails at the
    // slash check.
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    if (path.size() == prefix.size()) {
        rest.clear();
        return true;
    }
    if (path[prefix.size()] != '/') return false;
    rest = path.substr(prefix.size());
    return true;
}

// stat follows links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An empty bundle identifier falls back to the identifier compiled in.
std::string mainBundleIdentifier() {
    std::string identifier = Bundle::main().bundleIdentifier();
    return identifier.empty() ? std::string(KELVRA_BUNDLE_ID) : identifier;
}

}  // namespace

// HOME counts only when it is absolute. When the database has no home either, "/" is used.
std::string KnownLocations::home() {
    const std::string fromEnvironment = environment("HOME");
    if (!fromEnvironment.empty() && fromEnvironment.front() == '/') return withoutTrailingSlash(fromEnvironment);
    const std::string fromDatabase = passwordEntry().home;
    return fromDatabase.empty() ? std::string("/") : withoutTrailingSlash(fromDatabase);
}

// The database comes first, the reverse of home(). The result is empty when all three sources are.
std::string KnownLocations::loginName() {
    std::string name = passwordEntry().name;
    if (name.empty()) name = environment("USER");
    if (name.empty()) name = environment("LOGNAME");
    return name;
}

std::string KnownLocations::applicationSupport() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string KnownLocations::preferences() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string KnownLocations::caches() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
std::string KnownLocations::state() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }

std::string KnownLocations::crashReports() { return state() + "/" + mainBundleIdentifier() + "/DiagnosticReports"; }

std::string KnownLocations::userTrash() { return applicationSupport() + "/Trash/files"; }
std::string KnownLocations::userTrashInfo() { return applicationSupport() + "/Trash/info"; }

// The root mount gives "/.Trash-1000/files" for uid 1000, not "//.Trash-1000/files"; "/media/usb/"
// gives "/media/usb/.Trash-1000/files".
std::string KnownLocations::volumeTrash(const std::string& mountPoint) {
    const std::string mount = withoutTrailingSlash(mountPoint);
    return (mount == "/" ? std::string() : mount) + "/.Trash-" + std::to_string(::getuid()) + "/files";
}

// Debian packages Chromium, whose profile folders hold the same stores as Chrome's.
std::string KnownLocations::chromeData() {
    // The first folder is used when it exists; otherwise the second is returned, whether or not it
    // exists.
    const std::string chrome = preferences() + "/google-chrome";
    return isFolder(chrome) ? chrome : preferences() + "/chromium";
}

// Newer Firefox releases make a new home's profiles under the XDG configuration folder.
std::string KnownLocations::firefoxProfiles() {
    const std::string legacy = home() + "/.mozilla/firefox";
    return isFolder(legacy) ? legacy : preferences() + "/mozilla/firefox";
}

// Trailing slashes are dropped, so "/fixture/" is used as "/fixture".
std::string KnownLocations::rootPrefix() { return withoutTrailingSlash(environment("KELVRA_ROOT")); }

std::string KnownLocations::rootPrefixed(const std::string& absolutePath) {
    const std::string prefix = rootPrefix();
    // An unset or "/" prefix, or a path that is not absolute, is left as it is. With prefix
    // "/tmp/root", "/Library/X" becomes "/tmp/root/Library/X".
    if (prefix.empty() || prefix == "/" || absolutePath.empty() || absolutePath.front() != '/') return absolutePath;
    return prefix + absolutePath;
}

std::string KnownLocations::expandTilde(const std::string& path) {
    if (path == "~") return home();
    // Only a leading "~/" is expanded, so "~user/x" is returned unchanged; "~/a" becomes the home
    // folder followed by "/a".
    if (path.rfind("~/", 0) == 0) return home() + path.substr(1);
    return path;
}

std::string KnownLocations::resolve(const std::string& targetPath) {
    std::string underHome;  // the part after "~", starting with "/" or empty
    std::string rest;
    // An empty login disables the /Users branch, because the bare prefix "/Users/" would otherwise
    // match every account.
    const std::string login = loginName();
    // All three home forms reduce to underHome, the text after the home folder with its leading
    // slash. Example: with login ann, "/Users/ann/Library/Caches/x" gives "/Library/Caches/x",
    // which the caches entry turns into caches() + "/x". "/Users/bob/..." falls through to the
    // root-prefix branch.
    if (targetPath == "~" || targetPath.rfind("~/", 0) == 0) {
        underHome = targetPath.substr(1);
    } else if (!login.empty() && hasPathPrefix(targetPath, "/Users/" + login, rest)) {
        underHome = rest;
    } else if (!targetPath.empty() && targetPath.front() == '/') {
        return rootPrefixed(targetPath);
    } else {
        return targetPath;
    }

    // Longest prefixes first: a more specific location wins over the folder that holds it.
    const std::vector<std::pair<const char*, std::string (*)()>> table = {
        {"/Library/Application Support/Google/Chrome", &KnownLocations::chromeData},
        {"/Library/Application Support/Firefox/Profiles", &KnownLocations::firefoxProfiles},
        {"/Library/Logs/DiagnosticReports", &KnownLocations::crashReports},
        {"/Library/Application Support", &KnownLocations::applicationSupport},
        {"/Library/Preferences", &KnownLocations::preferences},
        {"/Library/Caches", &KnownLocations::caches},
        {"/.Trash", &KnownLocations::userTrash},
    };
    for (const auto& [prefix, location] : table) {
        if (hasPathPrefix(underHome, prefix, rest)) return location() + rest;
    }
    // The prefix must be followed by a slash or the end, so "/Library/CachesOld" does not match
    // "/Library/Caches". Unmatched paths such as "/Documents" land directly under home.
    return home() + underHome;
}

}  // namespace platform::foundation
