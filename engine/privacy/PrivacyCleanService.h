#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FileInformation.h"
#include "platform/foundation/ProcessRunner.h"

namespace kelvra {

// Erases the ticked traces of a privacy scan's tree from the stores they were found in. Every clean
// runs synchronously on the caller's thread, erases only records whose state is exactly 1, writes
// each taken-up record's deleteStatus, tidies the category (sortCategory) and returns the outcome
// with the records that could not be erased, in the order they failed.
//
// Database kinds run their statements, with bound values only, in one transaction per kind node; a
// record counts as erased only when its row is gone after the commit. A store that cannot be
// opened, locked or written (a running browser holds its databases) fails the ticked records that
// depend on it.
class PrivacyCleanService {
public:
    enum class PrivacyDeleteEnum : int { Success = 0, Fail = 1 };
    static std::optional<PrivacyDeleteEnum> privacyDeleteEnumFromRawValue(std::int64_t rawValue);

    using CleanResult = std::pair<PrivacyDeleteEnum, std::vector<FileInformationPtr>>;

    static CleanResult cleanSafari(const CategoryInformationPtr& category);
    // The Chrome and Firefox cleans work on the profile folder the scan kept in the category's
    // attachInfomation; without one nothing is touched and the result is Success. While the browser
    // runs on the profile, its files (logins, local storage) are left alone and their records fail.
    static CleanResult cleanChrome(const CategoryInformationPtr& category);
    static CleanResult cleanFirefox(const CategoryInformationPtr& category);
    static CleanResult cleanRecentItem(const CategoryInformationPtr& recentItemCategory);
    static CleanResult cleanApplicationPermission(const CategoryInformationPtr& applicationCategory);

    // Drops the erased records of ticked kind nodes and the emptied removable kind nodes, renumbers
    // what is left and unticks every node and record.
    static void sortCategory(const CategoryInformationPtr& category);

    // Runs a system tool from an argument vector and waits for it; tests put their own in place.
    using ToolRunner = std::function<platform::foundation::ProcessResult(const std::string& tool,
                                                                         const std::vector<std::string>& arguments)>;
    // nullptr restores the real runner.
    static void setToolRunner(ToolRunner runner);
    // How long a clean waits for a database another connection holds (default 500 ms).
    static void setBusyTimeout(std::chrono::milliseconds timeout);

    // Whether a browser process holds the profile: Firefox's <profile>/lock link ("IP:+PID") or
    // Chrome's SingletonLock link ("host-PID") names a live process whose executable is that browser.
    static bool isFirefoxProfileInUse(const std::string& profilePath);
    static bool isChromeProfileInUse(const std::string& chromeDataPath);
};

}  // namespace kelvra
