#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvra {

// What the engine asks the system's metadata index about applications. One injectable instance;
// this class is the Linux backend, tests override its members.
//
// An application here is an ".app" bundle folder under the root-prefixed /Applications or
// ~/Applications, or an AppImage (a regular ELF file marked "AI" and type 1 or 2 at offset 8) in
// ~/Applications or ~/.local/bin that a user desktop entry in ~/.local/share/applications launches.
// Links are never followed.
class AppMetadata {
public:
    struct Info {
        std::optional<std::string> identifier;  // CFBundleIdentifier, or the desktop-file ID less ".desktop"
        std::string title;
        std::string icon;
        std::string typeDescription;
    };

    struct LastUsed {
        enum class Kind { Date, None, Unknown };
        Kind kind = Kind::Unknown;
        std::optional<std::chrono::system_clock::time_point> date;  // with Kind::Date, when it could be read
    };

    virtual ~AppMetadata() = default;

    static std::shared_ptr<AppMetadata> shared();
    // Replaces the shared instance; nothing restores the Linux backend.
    static void setShared(std::shared_ptr<AppMetadata> metadata);

    // Every application the index knows (the query for application bundles). The Linux backend walks
    // the application folders (never into a bundle) and the AppImage folders.
    virtual std::vector<std::string> applicationPaths();
    // The application at `path`: nothing when it is not one (missing, a link, neither a bundle
    // folder nor an AppImage). An AppImage without a launching entry has no identifier.
    virtual std::optional<Info> info(const std::string& path);
    // When the application at `path` was last used. The Linux backend keeps no such record and
    // answers Unknown.
    virtual LastUsed lastUsed(const std::string& path);
    // The items the index finds for a name query; the Linux backend has no index and finds none.
    virtual std::vector<std::string> findByName(const std::string& query);

    // The index tools' output, read as the target platform prints it.
    // A query's output: one path per line, empty lines left out.
    static std::vector<std::string> parseQueryOutput(const std::string& output);
    // An attribute listing of one item: Date when kMDItemLastUsedDate carries a value, None when the
    // listing holds attributes but not that one (or "(null)"), Unknown for an empty or error output.
    static LastUsed parseLastUsed(const std::string& output);

    // Whether `path` is an AppImage: a regular file (not a link) with the ELF magic and "AI" with type
    // 1 or 2 at offset 8.
    static bool isAppImage(const std::string& path);
    // The folders searched for AppImages, and the user's desktop-entry folder.
    static std::vector<std::string> appImageFolders();
    static std::string userApplicationsFolder();
};

}  // namespace kelvra
