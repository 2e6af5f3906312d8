#pragma once

#include "platform/foundation/PropertyList.h"

#include <optional>
#include <string>
#include <vector>

// The bundle's Setting.plist, read afresh at every call.
class SettingInfo {
public:
    SettingInfo() = delete;

    // The whole dictionary, with the keys of the property list named by KELVRA_SETTINGS (when set)
    // replacing the bundle's; nothing when neither can be read (logged).
    static std::optional<platform::foundation::PropertyList::Dictionary> allSettings();
    // The text under `key`, or "NULL" when it is missing or not a text.
    static std::string getString(const std::string& valueOf);
    // The list of texts under `key`, or an empty list when it is missing or not a list of texts only.
    static std::vector<std::string> getArray(const std::string& valueOf);
};

// What kind of build is running.
class BuildInfo {
public:
    BuildInfo() = delete;

    static bool isDebug();
    static bool isProduction();
    // True when the bundle carries a test-distribution store receipt; worked out once.
    static bool isTestFlight();
    static bool isAppStore();

    // The rule of isTestFlight() for a receipt file name (nothing when there is no receipt).
    static bool isTestFlightReceipt(const std::optional<std::string>& receiptName);
};
