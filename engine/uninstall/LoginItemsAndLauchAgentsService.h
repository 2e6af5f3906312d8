#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/URL.h"

namespace kelvra {

// The user's background services, switched on ("Start") or off ("Close"), grouped under the
// installed application that owns them by the vendor prefix of their labels. On this desktop the
// services are systemd user units and XDG autostart entries; labels keep ".service"/".desktop".
class LoginItemsAndLauchAgentsService {
public:
    enum class LoginItemDisableStatus : int { disabledServices = 1, associations = 2 };
    static std::optional<LoginItemDisableStatus> loginItemDisableStatusFromRaw(int raw);

    using URL = platform::foundation::URL;
    using DisableInfo = std::map<LoginItemDisableStatus, std::map<std::string, std::string>>;
    using Grouping = std::map<URL, std::vector<std::pair<std::string, std::string>>>;

    // One switchable service of the user.
    struct Service {
        enum class Source { Systemd, Autostart };
        std::string label;
        std::string word;  // "Start" or "Close"
        Source source = Source::Systemd;
        std::string entryPath;  // the autostart entry in effect
    };

    // Calls `finishFunc` once with every service that belongs to an installed application, on a
    // serial queue of its own (not the caller's thread, not the main queue).
    static void getAllAssociationApp(std::function<void(Grouping)> finishFunc);
    // Applications by vendor key (first two components of the identifier); `finish` once, on a
    // serial queue made for the call.
    static void getApp(std::function<void(std::map<std::string, std::set<URL>>)> finish);

    static DisableInfo getDisableServiceInfo();
    // Every switchable service: the user's enabled or disabled units, then the autostart entries
    // ($XDG_CONFIG_HOME/autostart over $XDG_CONFIG_DIRS/autostart, the user's file of a name winning).
    static std::vector<Service> userServices();
    // The unit listing the systemd tool prints.
    static std::string getAllServeInfo();

    // The launch-service listing of the target platform ("print-disabled" blocks), as the Part reads it.
    static DisableInfo parseDisableServiceInfo(const std::string& output);
    // Units of `systemctl --user list-unit-files`: enabled "Start", disabled "Close", others left out.
    static std::map<std::string, std::string> parseUnitFiles(const std::string& output);

    // The systemd tool; tests put a stand-in here.
    static std::string systemctlPath();
    static void setSystemctlPath(std::string path);
};

}  // namespace kelvra
