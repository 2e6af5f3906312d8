#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileInformation.h"
#include "engine/core/SuperScanService.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// Finds the traces of Safari, Chrome and Firefox, the recent-item lists and the application
// permissions, as a tree: source categories, kind nodes (FileInformation) and trace records. Each
// record keeps in attachInformation the key with which PrivacyCleanService finds it again.
class PrivacyScanService : public SuperScanService {
public:
    enum class PrivacyStatusInfo { Safari, Chrome, Firefox, RecentItem, ApplicationsPermissions };

    // Held by a browser kind node in attachInformation.
    enum class BrowserOperationStatus {
        Visit,
        Download,
        DownloadFile,
        LastTab,
        AutoValue,
        LocalStorage,
        Cookies,
        Search,
        LoginHistory
    };

    // The services of the permission database, in the database's own spelling.
    enum class AppPermissionsName {
        kTCCServiceAll,
        kTCCServiceAddressBook,
        kTCCServiceContactsLimited,
        kTCCServiceContactsFull,
        kTCCServiceCalendar,
        kTCCServiceReminders,
        kTCCServiceTwitter,
        kTCCServiceFacebook,
        kTCCServiceSinaWeibo,
        kTCCServiceLiverpool,
        kTCCServiceUbiquity,
        kTCCServiceTencentWeibo,
        kTCCServiceShareKit,
        kTCCServicePhotos,
        kTCCServicePhotosAdd,
        kTCCServiceMicrophone,
        kTCCServiceCamera,
        kTCCServiceWillow,
        kTCCServiceMediaLibrary,
        kTCCServiceSiri,
        kTCCServiceMotion,
        kTCCServiceSpeechRecognition,
        kTCCServiceAppleEvents,
        kTCCServiceLinkedIn,
        kTCCServiceAccessibility,
        kTCCServicePostEvent,
        kTCCServiceListenEvent,
        kTCCServiceLocation,
        kTCCServiceSystemPolicyAllFiles,
        kTCCServiceSystemPolicySysAdminFiles,
        kTCCServiceSystemPolicyDeveloperFiles,
        kTCCServiceSystemPolicyRemovableVolumes,
        kTCCServiceSystemPolicyNetworkVolumes,
        kTCCServiceSystemPolicyDesktopFolder,
        kTCCServiceSystemPolicyDownloadsFolder,
        kTCCServiceSystemPolicyDocumentsFolder,
        kTCCServiceScreenCapture,
        kTCCServiceDeveloperTool,
        kTCCServiceFileProviderPresence,
        kTCCServiceFileProviderDomain
    };
    static std::optional<AppPermissionsName> appPermissionsNameFromRawValue(const std::string& rawValue);
    static std::string rawValue(AppPermissionsName name);
    // The name the permission reset tool takes; "" for services the suite does not reset.
    static std::string getCateogoryName(AppPermissionsName name);

    // Keys of the records whose row is found by more than one column. Each column is kept whole, so
    // a value holding "," cannot shift into its neighbour.
    struct LoginKey {
        std::string origin_url;
        std::string signon_realm;
        std::string username_value;
        bool operator==(const LoginKey&) const = default;
    };
    struct FormValueKey {
        std::string name;
        std::string value;
        bool operator==(const FormValueKey&) const = default;
    };
    // A Firefox visit: the visit's own row, and the page it belongs to.
    struct VisitKey {
        std::int64_t visitID = 0;
        std::int64_t placeID = 0;
        bool operator==(const VisitKey&) const = default;
    };

    // Descriptions of the source categories; empty unless someone sets one. Safe from any thread.
    class DescriptionTable {
    public:
        std::string description(PrivacyStatusInfo source) const;
        void setDescription(PrivacyStatusInfo source, std::string text);

    private:
        mutable std::mutex mutex_;
        std::map<PrivacyStatusInfo, std::string> table_;  // guarded by mutex_
    };
    static DescriptionTable& PrivacyDescDict();

    using PrivacyDone = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t size)>;
    using Finish = std::function<void()>;

    // Only "pro" scans: any other word returns at once and changes nothing. Refused without any
    // callback while the feature's scan runs. Otherwise replaces featureInfo's categories by
    // "Safari", "Chrome" (when the chosen profile folder exists), "Firefox" (when a profiles folder
    // exists), "Recent Item" and "Application Permissions", scanned at the same time on global
    // queues. `done` comes exactly once, with featureInfo and 0, on `dispatch` (under its mutex),
    // after all five sources; `showPercent` ticks on the main queue and ends with 1.0, possibly
    // after `done`. `progress` and `singleDone` are never called. A scan cannot be stopped; a
    // newer run of the feature started meanwhile makes this one finish silently.
    static void scanPrivacy(const FeatureInformationPtr& featureInfo, const std::string& version,
                            ProgressCallback progress, ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                            PrivacyDone done, const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                            std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval);
    // The scan proper, for a run that scanPrivacy has started with `generation`.
    static void scanProPrivacy(const FeatureInformationPtr& featureInfo, std::uint64_t generation,
                               ShowPercentCallback showPercent, PrivacyDone done,
                               const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                               std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval);

    // The source scans. Each fills only its own category and calls `finish` exactly once: Chrome,
    // Firefox and the recent items before they return, on the calling thread; Safari from a serial
    // queue of its own; the permissions before returning when nothing was found, else from a serial
    // queue of their own. Stores are opened read-only and never created; a store that is missing,
    // locked (a running browser) or unreadable gives its kind no records.
    static void scanSafari(const CategoryInformationPtr& safariCategory, Finish finish);
    // `profileName` names a folder of chromeData(); the category's attachInfomation becomes the
    // profile folder's path.
    static void scanChrome(const CategoryInformationPtr& chromCategory, const std::string& profileName,
                           Finish finish);
    // Reads the profile chooseFirefoxProfile() picks; the category's attachInfomation becomes its
    // path (none when there is no profile).
    static void scanFirefox(const CategoryInformationPtr& firefoxCategory, Finish finish);
    static void scanRecentItem(const CategoryInformationPtr& recentItemCategory, Finish finish);
    static void scanApplicationPermission(const CategoryInformationPtr& applicationPermissionsCategory,
                                          Finish finish);

    // The Chrome profile folder to read: "Default" when an entry's name contains it, else the
    // greatest "Profile…" name, else "Default".
    static std::string getChromeProfile();
    // The Firefox profile: the folder whose path contains ".default" with the greatest extension
    // (default-release over default-esr over default); nothing when none qualifies.
    static std::optional<std::string> chooseFirefoxProfile();

    // The installed application with this bundle identifier (compared ignoring case), from
    // /Applications (under the root prefix) and ~/Applications; nothing when none has it.
    static std::optional<platform::foundation::URL> applicationURLForBundleIdentifier(const std::string& identifier);

    // The running system's version for the permission scan's skip of 10.14; none here, unless a
    // test sets one.
    struct SystemVersion {
        int major = 0;
        int minor = 0;
        int patch = 0;
    };
    static void setSystemVersionForTesting(std::optional<SystemVersion> version);

    // Store paths, as the scans and the cleans build them.
    static std::string safariFolder();
    static std::string safariCookiesPath();
    static std::string finderPreferencesPath();
    static std::string sharedFileListFolder();
    static std::string userPermissionDatabasePath();
    static std::string systemPermissionDatabasePath();
    // "Network/Cookies" when it exists, else "Cookies".
    static std::string chromeCookiesPath(const std::string& profilePath);

    // Times. The leading decimal number of a text (C locale, leading blanks skipped), 0 when none.
    static double leadingDouble(std::string_view text);
    // Seconds since 1970 as a Date; a time the Date cannot hold (before 1678, after 2262, not
    // finite) gives 1970-01-01.
    static Date dateFromUnixSeconds(double seconds);
    // Seconds since 2001-01-01.
    static Date safariDate(std::string_view text);
    // Microseconds since 1601-01-01, whole seconds.
    static Date chromeDate(std::string_view text);
    // Microseconds since 1970-01-01, whole seconds.
    static Date firefoxDate(std::string_view text);
    // The platform's last path component of a text taken as a path.
    static std::string lastPathComponent(const std::string& text);
};

}  // namespace kelvra
