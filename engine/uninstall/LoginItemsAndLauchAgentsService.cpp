/*
 * Lists the user's startup services, from systemd user units and XDG autostart entries, as "Start"
 * or "Close" and groups them under the installed applications they belong to. userServices joins
 * parsed systemctl output with autostart desktop entries, and getDisableServiceInfo files all of
 * them under disabledServices. getAllAssociationApp builds a vendor-key map of applications
 * through getApp. It keeps the services whose label shares a vendor key with an installed
 * application, then gives each label to the owning application whose identifier appears in it.
 * parseDisableServiceInfo reads a brace-block text of label => boolean pairs.
 */
#include "engine/uninstall/LoginItemsAndLauchAgentsService.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "engine/core/DirectoryWalk.h"
#include "engine/uninstall/AppMetadata.h"
#include "engine/uninstall/UninstallSupport.h"
#include "platform/foundation/DesktopEntry.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/ProcessRunner.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

using platform::foundation::DesktopEntry;
using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::KnownLocations;

namespace {

using uninstall::endsWith;

// Allocated once and never freed like the metadata holder; setSystemctlPath replaces the stored
// path.
uninstall::Replaceable<std::string>& systemctl() {
    static auto* path = new uninstall::Replaceable<std::string>([] { return std::string("/usr/bin/systemctl"); });
    return *path;
}

// Erases every occurrence of any character listed in `characters`.
void removeAll(std::string& text, const std::string& characters) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return characters.find(c) != std::string::npos; }),
               text.end());
}

// The vendor key: the first two dot-separated components, or nothing for fewer.
std::optional<std::string> vendorKey(const std::string& identifier) {
    // Example: "org.gnome.Foo" gives "org.gnome"; "com.x" (one dot) gives all of "com.x"; "tool"
    // gives nothing.
    const std::size_t first = identifier.find('.');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = identifier.find('.', first + 1);
    return identifier.substr(0, second);
}

// The user folder comes first, then each absolute entry of XDG_CONFIG_DIRS (or /etc/xdg when unset
// or empty) with "/autostart". Relative entries are ignored, and this order gives user entries
// precedence.
std::vector<std::string> autostartFolders() {
    std::vector<std::string> folders{KnownLocations::preferences() + "/autostart"};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg";
    std::stringstream in(list);
    std::string folder;
    while (std::getline(in, folder, ':')) {
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder + "/autostart");
    }
    return folders;
}

}  // namespace

// Only 1 and 2 map to a status; every other value gives nothing.
std::optional<LoginItemsAndLauchAgentsService::LoginItemDisableStatus>
LoginItemsAndLauchAgentsService::loginItemDisableStatusFromRaw(int raw) {
    if (raw == 1) return LoginItemDisableStatus::disabledServices;
    if (raw == 2) return LoginItemDisableStatus::associations;
    return std::nullopt;
}

std::string LoginItemsAndLauchAgentsService::systemctlPath() {
    return systemctl().get();
}

void LoginItemsAndLauchAgentsService::setSystemctlPath(std::string path) {
    systemctl().set(std::move(path));
}

LoginItemsAndLauchAgentsService::DisableInfo LoginItemsAndLauchAgentsService::parseDisableServiceInfo(
    const std::string& output) {
    DisableInfo info;
    // Each block is matched non-greedily, so a nested brace ends the block at its first '}'.
    // Example: "{\n\t\"com.x.agent\" => false\n}" gives com.x.agent as "Start".
    for (std::string block : DirectoryWalk::regexGetSub("\\{[\\S\\s]*?\\}", output)) {
        removeAll(block, "{}");
        std::map<std::string, std::string> labels;
        std::stringstream lines(block);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty()) continue;
            removeAll(line, "\t\n\"");
            const std::size_t arrow = line.find("=>");
            if (arrow == std::string::npos) continue;
            std::string label = line.substr(0, arrow);
            std::string value = line.substr(arrow + 2);
            removeAll(label, "\t\" ");
            removeAll(value, "\t\n ");
            // A value containing "false" means "Start", and any other value means "Close".
            labels[label] = value.find("false") != std::string::npos ? "Start" : "Close";
        }
        // A block with "true" or "false" anywhere goes to disabledServices, otherwise to
        // associations; a later block of the same kind replaces the earlier map.
        const bool disabled = block.find("true") != std::string::npos || block.find("false") != std::string::npos;
        info[disabled ? LoginItemDisableStatus::disabledServices : LoginItemDisableStatus::associations] =
            std::move(labels);
    }
    return info;
}

std::map<std::string, std::string> LoginItemsAndLauchAgentsService::parseUnitFiles(const std::string& output) {
    std::map<std::string, std::string> units;
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string unit;
        std::string state;
        // Reads the first two whitespace-separated fields; shorter lines are skipped, and states
        // other than enabled or disabled (static, masked and so on) are dropped.
        if (!(fields >> unit >> state)) continue;
        if (state == "enabled") units[unit] = "Start";
        if (state == "disabled") units[unit] = "Close";
    }
    return units;
}

std::string LoginItemsAndLauchAgentsService::getAllServeInfo() {
    const auto result = platform::foundation::ProcessRunner::run(
        systemctlPath(), {"--user", "list-unit-files", "--type=service", "--no-legend", "--no-pager"});
    // A failed run gives "", which yields no systemd services.
    return result.succeeded() ? result.standardOutput : std::string();
}

std::vector<LoginItemsAndLauchAgentsService::Service> LoginItemsAndLauchAgentsService::userServices() {
    std::vector<Service> services;
    for (const auto& [unit, word] : parseUnitFiles(getAllServeInfo()))
        services.push_back({unit, word, Service::Source::Systemd, ""});
    // Per the XDG rule, a desktop file name found in an earlier folder hides files of the same
    // name in later ones.
    std::set<std::string> seen;
    for (const std::string& folder : autostartFolders()) {
        DirectoryEnumerator entries(folder, EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden);
        std::vector<std::pair<std::string, std::string>> found;
        while (const auto* entry = entries.next()) {
            if (endsWith(entry->name, ".desktop") && !seen.count(entry->name)) found.emplace_back(entry->name, entry->path);
        }
        for (const auto& [name, path] : found) {
            seen.insert(name);
            const auto desktop = DesktopEntry::read(path);
            if (!desktop) continue;
            const auto gnomeEnabled = desktop->value("X-GNOME-Autostart-enabled");
            // Hidden=true or an X-GNOME-Autostart-enabled value of exactly "false" marks the entry
            // "Close".
            const bool off = desktop->boolean("Hidden") || (gnomeEnabled && *gnomeEnabled == "false");
            services.push_back({name, off ? "Close" : "Start", Service::Source::Autostart, path});
        }
    }
    return services;
}

LoginItemsAndLauchAgentsService::DisableInfo LoginItemsAndLauchAgentsService::getDisableServiceInfo() {
    DisableInfo info;
    auto& disabled = info[LoginItemDisableStatus::disabledServices];
    // Systemd units and autostart entries share one map, so a repeated label keeps the last value.
    for (const Service& service : userServices()) disabled[service.label] = service.word;
    return info;
}

void LoginItemsAndLauchAgentsService::getApp(std::function<void(std::map<std::string, std::set<URL>>)> finish) {
    // A fresh queue for each call; the closure captures it so it stays alive until finish has run
    // through runGuardedOnce.
    auto queue = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    std::map<std::string, std::set<URL>> vendors;
    const auto metadata = AppMetadata::shared();
    for (const std::string& path : metadata->applicationPaths()) {
        const auto info = metadata->info(path);
        // Applications without an identifier, or with a single-component identifier, join no
        // vendor.
        if (!info || !info->identifier) continue;
        // Example: "com.x.Tool" and "com.x.Other" both land under "com.x".
        if (const auto key = vendorKey(*info->identifier)) vendors[*key].insert(URL::fileURL(path));
    }
    uninstall::runGuardedOnce(*queue, [queue, vendors = std::move(vendors), finish = std::move(finish)] {
        if (finish) finish(vendors);
    });
}

void LoginItemsAndLauchAgentsService::getAllAssociationApp(std::function<void(Grouping)> finishFunc) {
    // Service information is gathered on the caller's thread before the application scan begins.
    const DisableInfo info = getDisableServiceInfo();
    getApp([info, finishFunc = std::move(finishFunc)](std::map<std::string, std::set<URL>> vendors) {
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> pending;
        std::map<std::string, std::set<URL>> candidates;
        if (const auto found = info.find(LoginItemDisableStatus::disabledServices); found != info.end()) {
            for (const auto& [label, word] : found->second) {
                // Labels starting with "com.apple" are skipped.
                if (label.rfind("com.apple", 0) == 0) continue;
                const auto key = vendorKey(label);
                if (!key) continue;
                const auto apps = vendors.find(*key);
                if (apps == vendors.end()) continue;
                // Only labels whose vendor key matches an installed application are kept for
                // matching.
                pending[*key].emplace_back(label, word);
                candidates[*key].insert(apps->second.begin(), apps->second.end());
            }
        }
        Grouping result;
        const auto metadata = AppMetadata::shared();
        for (const auto& [key, services] : pending) {
            std::vector<std::pair<std::string, URL>> owners;
            std::set<std::string> identifiers;
            for (const URL& url : candidates[key]) {
                // Info is read again for each candidate; when several paths share an identifier,
                // the first in URL order is kept.
                const auto appInfo = metadata->info(url.path());
                if (appInfo && appInfo->identifier && identifiers.insert(*appInfo->identifier).second)
                    owners.emplace_back(*appInfo->identifier, url);
            }
            // Owners are sorted by path in descending order, so when several identifiers occur in
            // one label, the owner whose path sorts last takes it. Labels containing no identifier
            // are dropped.
            std::sort(owners.begin(), owners.end(),
                      [](const auto& a, const auto& b) { return a.second.path() > b.second.path(); });
            for (const auto& [label, word] : services) {
                for (const auto& [identifier, url] : owners) {
                    if (label.find(identifier) == std::string::npos) continue;
                    result[url].emplace_back(label, word);
                    break;
                }
            }
        }
        // The result maps each owning application URL to its labels and their Start/Close words.
        if (finishFunc) finishFunc(std::move(result));
    });
}

}  // namespace kelvra
