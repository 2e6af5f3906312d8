/*
 * Answers the uninstaller's application queries on Linux from the file system. shared returns one
 * process-wide replaceable instance. applicationPaths walks bundle folders recursively and
 * AppImage folders one level deep. info describes one path, either from a bundle's Info strings or
 * from an AppImage header plus the user desktop entry that launches it. The two static parsers
 * read index-tool text output, while lastUsed and findByName answer empty here.
 */
#include "engine/uninstall/AppMetadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <iomanip>
#include <sstream>

#include "engine/uninstall/UninstallSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ContentTypes.h"
#include "platform/foundation/DesktopEntry.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"

namespace kelvra {

using platform::foundation::Bundle;
using platform::foundation::ContentTypes;
using platform::foundation::DesktopEntry;
using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::KnownLocations;

namespace {

using uninstall::endsWith;

// Allocated once and never freed, so the holder stays usable during static destruction; the lambda
// builds the default Linux instance when it is first needed.
uninstall::Replaceable<std::shared_ptr<AppMetadata>>& sharedMetadata() {
    static auto* instance =
        new uninstall::Replaceable<std::shared_ptr<AppMetadata>>([] { return std::make_shared<AppMetadata>(); });
    return *instance;
}

// Strips only spaces, tabs and carriage returns from both ends; an all-blank line gives "".
// Example: "  a b\r" gives "a b".
std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The user's entry that launches `program` (first Exec field or TryExec, an absolute path), with its
// desktop-file ID.
std::optional<std::pair<DesktopEntry, std::string>> launchingEntry(const std::string& program) {
    // Only the user's own desktop-entry folder is searched, and hidden files are skipped.
    const std::string folder = AppMetadata::userApplicationsFolder();
    DirectoryEnumerator entries(folder, EnumerationOptions::SkipHidden);
    while (const auto* item = entries.next()) {
        // Only regular files ending in ".desktop" are read; unreadable entries are passed over.
        if (item->status.type != platform::foundation::FileType::Regular || !endsWith(item->name, ".desktop"))
            continue;
        auto entry = DesktopEntry::read(item->path);
        if (!entry) continue;
        const auto exec = entry->execProgram();
        const auto tryExec = entry->localizedValue("TryExec");
        // Exact string comparison, so the entry must name the same absolute path spelling. The
        // first matching entry in enumeration order wins.
        if ((exec && *exec == program) || (tryExec && *tryExec == program))
            return std::make_pair(std::move(*entry), DesktopEntry::desktopFileID(folder, item->path));
    }
    return std::nullopt;
}

// Appends every folder named "*.app" under root and does not descend into it, so bundles nested
// inside a bundle are not reported.
void collectBundles(const std::string& root, std::vector<std::string>& paths) {
    DirectoryEnumerator walk(root, EnumerationOptions::SkipPackageContents | EnumerationOptions::SkipHidden);
    while (const auto* entry = walk.next()) {
        if (!entry->isDirectory()) continue;
        if (endsWith(entry->name, ".app")) {
            paths.push_back(entry->path);
            walk.skipDescendants();
        }
    }
}

}  // namespace

std::shared_ptr<AppMetadata> AppMetadata::shared() {
    return sharedMetadata().get();
}

void AppMetadata::setShared(std::shared_ptr<AppMetadata> metadata) {
    sharedMetadata().set(std::move(metadata));
}

std::string AppMetadata::userApplicationsFolder() { return KnownLocations::applicationSupport() + "/applications"; }

std::vector<std::string> AppMetadata::appImageFolders() {
    const std::string home = KnownLocations::home();
    return {home + "/Applications", home + "/.local/bin"};
}

// O_NOFOLLOW makes open fail on a symbolic link, and O_NONBLOCK keeps a FIFO from blocking the
// open. fstat then rejects anything not regular.
bool AppMetadata::isAppImage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    unsigned char header[11] = {};
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    return read && header[0] == 0x7f && header[1] == 'E' && header[2] == 'L' && header[3] == 'F' &&
           header[8] == 'A' && header[9] == 'I' && (header[10] == 1 || header[10] == 2);
}

std::vector<std::string> AppMetadata::applicationPaths() {
    std::vector<std::string> paths;
    // The result order is system bundles, then user bundles, then AppImages from ~/Applications
    // and ~/.local/bin.
    collectBundles(KnownLocations::rootPrefixed("/Applications"), paths);
    collectBundles(KnownLocations::home() + "/Applications", paths);
    for (const std::string& folder : appImageFolders()) {
        // AppImage folders are read one level deep, and only regular files with the AppImage
        // header count.
        DirectoryEnumerator children(folder, EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden);
        while (const auto* entry = children.next()) {
            if (entry->status.type == platform::foundation::FileType::Regular && isAppImage(entry->path))
                paths.push_back(entry->path);
        }
    }
    return paths;
}

std::optional<AppMetadata::Info> AppMetadata::info(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a link is neither a folder nor a regular file and gives
    // nothing.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    const ContentTypes& types = ContentTypes::shared();
    const std::string name(uninstall::lastComponent(path));
    Info result;
    // Any folder is treated as a bundle, whether or not its name ends in ".app".
    if (S_ISDIR(status.st_mode)) {
        const Bundle bundle(path);
        const std::string identifier = bundle.bundleIdentifier();
        if (!identifier.empty()) result.identifier = identifier;
        std::optional<std::string> title = bundle.infoString("CFBundleDisplayName");
        // The title falls back from the display name to the bundle name to the folder name less
        // ".app". Example: "/Applications/Foo.app" with neither name gives "Foo".
        if (!title || title->empty()) title = bundle.infoString("CFBundleName");
        result.title = title && !title->empty() ? *title
                       : endsWith(name, ".app") ? name.substr(0, name.size() - 4)
                                                : name;
        const std::string type = types.identifierForFile(path, true, false, false);
        result.icon = types.iconName(type);
        result.typeDescription = types.description(type);
        return result;
    }
    if (!S_ISREG(status.st_mode) || !isAppImage(path)) return std::nullopt;
    // 9 is the length of ".AppImage"; "Tool.AppImage" gives "Tool".
    result.title = endsWith(name, ".AppImage") ? name.substr(0, name.size() - 9) : name;
    result.icon = types.iconName("public.app-image");
    result.typeDescription = types.description("public.app-image");
    // Non-empty Name and Icon values of the launching entry replace the file-based title and icon.
    if (auto entry = launchingEntry(path)) {
        std::string identifier = entry->second;
        // 8 is the length of ".desktop"; "org.x.Tool.desktop" gives "org.x.Tool".
        if (endsWith(identifier, ".desktop")) identifier.resize(identifier.size() - 8);
        if (!identifier.empty()) result.identifier = identifier;
        if (auto title = entry->first.localizedValue("Name"); title && !title->empty()) result.title = *title;
        if (auto icon = entry->first.localizedValue("Icon"); icon && !icon->empty()) result.icon = *icon;
    }
    return result;
}

AppMetadata::LastUsed AppMetadata::lastUsed(const std::string& /*path*/) { return {}; }

std::vector<std::string> AppMetadata::findByName(const std::string& /*query*/) { return {}; }

// Splits on '\n' only, so a '\r' stays on its line. Example: "a\n\nb\n" gives {"a", "b"}.
std::vector<std::string> AppMetadata::parseQueryOutput(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Only trimmed lines beginning with "kMDItem" count, and the first kMDItemLastUsedDate line
// decides the answer.
AppMetadata::LastUsed AppMetadata::parseLastUsed(const std::string& output) {
    LastUsed result;
    bool anyAttribute = false;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = trim(line);
        if (trimmed.rfind("kMDItem", 0) != 0) continue;
        anyAttribute = true;
        const std::size_t equals = trimmed.find('=');
        // The key is compared after trimming, so extra spaces before '=' still match. Attribute
        // lines without '=' still count toward None.
        if (equals == std::string::npos || trim(trimmed.substr(0, equals)) != "kMDItemLastUsedDate") continue;
        const std::string value = trim(trimmed.substr(equals + 1));
        // Example: "kMDItemLastUsedDate = (null)" gives None with no date.
        if (value.empty() || value == "(null)") return {LastUsed::Kind::None, std::nullopt};
        result.kind = LastUsed::Kind::Date;
        std::tm parts{};
        std::istringstream date(value);
        // Reads a leading "YYYY-MM-DD HH:MM:SS" and ignores any trailing zone text; timegm treats
        // the time as UTC. On a parse failure the kind stays Date with no date.
        date >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
        if (!date.fail()) result.date = std::chrono::system_clock::from_time_t(::timegm(&parts));
        return result;
    }
    // No date line: None when some attribute line was seen, otherwise the default Unknown.
    if (anyAttribute) result.kind = LastUsed::Kind::None;
    return result;
}

}  // namespace kelvra
