/*
 * Reads the bundle's Setting.plist, merged with an optional override property list, and hands out
 * its text and list values. Nothing is cached, so each getter reads and parses the files again. It
 * also tells the kind of build: debug or production from a compile-time flag, a test distribution
 * from the receipt file in the bundle, and a store build from the rest.
 */
#include "Util/SettingInfo.h"

#include "Util/LogService.h"
#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <filesystem>

using platform::foundation::Bundle;
using platform::foundation::PropertyList;

std::optional<PropertyList::Dictionary> SettingInfo::allSettings() {
    std::optional<PropertyList::Dictionary> settings;
    if (const auto path = Bundle::main().resourcePath("Setting", "plist")) {
        const auto root = PropertyList::readFile(*path);
        if (root && root->dictionary()) {
            settings = *root->dictionary();
        } else {
            LOG_ERROR("Setting.plist is not a dictionary: {}", *path);
        }
    } else {
        LOG_ERROR("Setting.plist is missing from the bundle");
    }
    // Tests and local runs point the endpoints elsewhere: the keys of the property list named by
    // KELVRA_SETTINGS replace the bundle's.
    if (const char* overridePath = std::getenv("KELVRA_SETTINGS"); overridePath && *overridePath) {
        const auto root = PropertyList::readFile(overridePath);
        if (root && root->dictionary()) {
            // When the bundle's list could not be read, the override alone makes up the settings.
            if (!settings) settings.emplace();
            // Keys are replaced one by one; bundle keys that the override does not name stay.
            for (const auto& [key, value] : *root->dictionary()) (*settings)[key] = value;
        } else {
            LOG_ERROR("KELVRA_SETTINGS names no property list dictionary: {}", overridePath);
        }
    }
    return settings;
}

std::string SettingInfo::getString(const std::string& valueOf) {
    const auto settings = allSettings();
    // A missing value comes back as the text "NULL", not as an empty string.
    if (!settings) return "NULL";
    const auto found = settings->find(valueOf);
    if (found == settings->end() || !found->second.string()) return "NULL";
    return *found->second.string();
}

std::vector<std::string> SettingInfo::getArray(const std::string& valueOf) {
    const auto settings = allSettings();
    if (!settings) return {};
    const auto found = settings->find(valueOf);
    if (found == settings->end() || !found->second.array()) return {};
    std::vector<std::string> result;
    for (const PropertyList& element : *found->second.array()) {
        // One element that is not text discards the whole list, so ["a", 3] gives an empty list.
        if (!element.string()) return {};
        result.push_back(*element.string());
    }
    return result;
}

bool BuildInfo::isDebug() {
#ifdef KELVRA_PRODUCTION
    return false;
#else
    return true;
#endif
}

bool BuildInfo::isProduction() {
#ifdef KELVRA_PRODUCTION
    return true;
#else
    return false;
#endif
}

bool BuildInfo::isTestFlightReceipt(const std::optional<std::string>& receiptName) {
    return receiptName && *receiptName == "sandboxReceipt";
}

bool BuildInfo::isTestFlight() {
    // A store receipt would lie in Contents/_MASReceipt; a test distribution names it "sandboxReceipt".
    static const bool value = [] {
        const std::filesystem::path folder =
            std::filesystem::path(Bundle::main().contentsPath()) / "_MASReceipt";
        // The error_code overloads make a missing folder count as no receipt instead of throwing.
        std::error_code error;
        // sandboxReceipt is checked first, so when both files are there the build counts as a test
        // distribution.
        for (const char* name : {"sandboxReceipt", "receipt"}) {
            if (std::filesystem::is_regular_file(folder / name, error))
                return isTestFlightReceipt(std::string(name));
        }
        return isTestFlightReceipt(std::nullopt);
    }();
    return value;
}

bool BuildInfo::isAppStore() {
    // Debug builds and test distributions are never store builds, even when the production flag is
    // set.
    if (isDebug()) return false;
    if (isTestFlight()) return false;
    return isProduction();
}
