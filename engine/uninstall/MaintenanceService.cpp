/*
 * Lists Spotlight importers, preference panes and Internet plug-ins from each kind's folder and
 * its " Disabled" twin, and fills a feature's categories with them. Through MaintenanceCall it
 * asks the privileged helper to move items between the two folders or to remove them. Each request
 * is a dictionary keyed by path, plus an operation value. The reply becomes a success flag and a
 * list of (location, code, text) failures, and only then are the in-memory records changed. Helper
 * tools are matched to applications and launch daemons by identifier on a global queue, and items
 * the package manager owns are skipped everywhere.
 */
#include "engine/uninstall/MaintenanceService.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/LogService.h"
#include "engine/uninstall/AppMetadata.h"
#include "engine/uninstall/MaintenanceCall.h"
#include "engine/uninstall/OptimizationService.h"
#include "engine/uninstall/PackageOwnership.h"
#include "engine/uninstall/UninstallSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::KnownLocations;
using platform::ipc::Dictionary;
namespace keys = platform::ipc::keys;

namespace {

// Marks a twin folder. The leading space is part of it, so "Spotlight" becomes "Spotlight
// Disabled".
constexpr const char* kDisabled = " Disabled";
constexpr const char* kInstallFail = "Privilege Install Fail!";
// Given to every item when the whole request failed without any per-item reply.
constexpr std::int64_t kDeleteError = static_cast<std::int64_t>(platform::ipc::HelperEventErrorID::DeleteError);

// The order of kKinds matters: scanSpotlightExtension, scanPreferenceExtension and
// scanInternetPlugExtension read entries 0, 1 and 2, and scanMaintenance reports their percents in
// that order.
struct Kind {
    const char* title;
    const char* folder;
    const char* suffix;
    MaintenanceService::MaintenanceSting key;
    float percent;
};

// The category titled "Safari Extensions" holds the preference panes.
const Kind kKinds[] = {
    {"Spotlight Plugins", "/Library/Spotlight", "mdimporter", MaintenanceService::MaintenanceSting::SpotlightPlugins,
     1.0f / 3.0f},
    {"Safari Extensions", "/Library/PreferencePanes", "prefPane",
     MaintenanceService::MaintenanceSting::SafariExtensions, 2.0f / 3.0f},
    {"Internet Plugins", "/Library/Internet Plug-Ins", "plugin",
     MaintenanceService::MaintenanceSting::InternetExtensions, 1.0f},
};

void log(const std::string& text) { LogService::shard().log(LogService::LogLevel::Info, text); }

using uninstall::endsWith;
using uninstall::exists;
using uninstall::parentOf;

std::string lastComponent(const std::string& path) { return std::string(uninstall::lastComponent(path)); }

// The last dot of the name and what follows it removed; a name without a dot stays whole.
std::string deletingExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot alone is not an extension: ".plist" stays whole, while "com.x.helper.plist"
    // becomes "com.x.helper".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement is not scanned again; replacing
    // "/" with "" in "a/b/" gives "ab".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The reply's usable failure entries: a dictionary with a text "DeleteDesc" and a whole "DeleteStatus".
std::vector<MaintenanceService::Failure> failuresOf(const Dictionary& results) {
    std::vector<MaintenanceService::Failure> failures;
    // A non-object reply yields no failures, so a caller can get a false result with an empty
    // list.
    if (!results.is_object()) return failures;
    for (const auto& [path, entry] : results.items()) {
        if (!entry.is_object()) continue;
        const auto desc = entry.find(keys::DeleteDesc);
        const auto status = entry.find(keys::DeleteStatus);
        // Entries without a text description or a status are skipped rather than reported with
        // made-up values.
        if (desc == entry.end() || !desc->is_string() || status == entry.end()) continue;
        const auto code = platform::ipc::readInt32(*status);
        // A status that readInt32 cannot read as a 32-bit integer drops the entry too.
        if (!code) continue;
        // The key is the path the request sent, so the failure names the same location the caller
        // asked about.
        failures.emplace_back(platform::foundation::URL::fileURL(path), *code, desc->get<std::string>());
    }
    return failures;
}

// Every item of the request failed for one reason (no helper, no answer).
template <typename Paths>
std::vector<MaintenanceService::Failure> allFailed(const Paths& urls, const std::string& text) {
    std::vector<MaintenanceService::Failure> failures;
    // Each requested location gets the same code and text, so the caller can still show one line
    // per item.
    for (const auto& url : urls) failures.emplace_back(url, kDeleteError, text);
    return failures;
}

std::string reasonFor(const MaintenanceCall::Answer& answer) {
    // A NoHelper answer carries the proxy's error, which may be empty, so the fixed
    // install-failure text is used instead.
    return answer.outcome == MaintenanceCall::Outcome::NoHelper ? std::string(kInstallFail) : answer.reason;
}

void renumber(const CategoryInformationPtr& category) {
    // Finder IDs must equal positions in childrens: after index 1 of three children is erased, the
    // remaining two become 0 and 1.
    for (std::size_t k = 0; k < category->childrens.size(); ++k)
        category->childrens[k]->setFinderID(static_cast<std::int64_t>(k));
}

}  // namespace

MaintenanceService& MaintenanceService::shard() {
    // Created once and never deleted, so it stays usable during static destruction.
    static auto* instance = new MaintenanceService();
    return *instance;
}

std::string MaintenanceService::wordFor(const URL& item) {
    // Only the parent's last component is checked: "/Library/Spotlight Disabled/A.mdimporter"
    // gives "Close", and "/Library/Spotlight/A.mdimporter" gives "Start".
    return lastComponent(parentOf(item.path())).find(kDisabled) == std::string::npos ? "Start" : "Close";
}

std::string MaintenanceService::switchedFolderName(const std::string& parentName) {
    std::string name = parentName;
    // Slashes are stripped first, so a trailing slash in the component cannot end up in the folder
    // name.
    replaceAll(name, "/", "");
    // Toggles the marker: "Spotlight" becomes "Spotlight Disabled", and "Spotlight Disabled" loses
    // every occurrence of the marker and becomes "Spotlight".
    if (name.find(kDisabled) == std::string::npos) return name + kDisabled;
    replaceAll(name, kDisabled, "");
    return name;
}

std::vector<std::string> MaintenanceService::extensionFolders() {
    std::vector<std::string> folders;
    // Only the three regular folders are returned, not their " Disabled" twins.
    for (const Kind& kind : kKinds) folders.push_back(KnownLocations::rootPrefixed(kind.folder));
    return folders;
}

void MaintenanceService::scanMaintenance(const FeatureInformationPtr& featureInfo, const std::string& version,
                                         const std::map<MaintenanceSting, std::string>& cateDesc,
                                         SuperScanService::ProgressCallback /*progress*/,
                                         SuperScanService::ShowPercentCallback showPercent,
                                         SuperScanService::SingleDoneCallback /*singleDone*/, ScanDone done,
                                         const std::shared_ptr<threadloom::SerialGCDService>& /*dispatch*/) {
    static const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                                        URLResourceKey::EffectiveIcon, URLResourceKey::IsDirectory,
                                        URLResourceKey::IsPackage};
    log("MaintenanceService Start");
    if (!SuperScanService::isProVersion(version)) return;
    // Clearing first makes each category's position count from 0, since it is taken from
    // categoryInfo.size() before the push.
    featureInfo->categoryInfo.clear();
    MaintenanceService& service = shard();
    for (const Kind& kind : kKinds) {
        const auto description = cateDesc.find(kind.key);
        auto category = std::make_shared<CategoryInformation>(
            1, static_cast<std::int64_t>(featureInfo->categoryInfo.size()), kind.title, "", 0,
            description == cateDesc.end() ? std::string() : description->second,
            static_cast<std::int64_t>(CategoryInfomationKind::Common), std::vector<URL>{},
            std::vector<FileInformationPtr>{}, featureInfo, std::any(), 0, false);
        std::vector<URL> urls;
        switch (kind.key) {
            case MaintenanceSting::SpotlightPlugins: urls = service.scanSpotlightExtension(); break;
            case MaintenanceSting::SafariExtensions: urls = service.scanPreferenceExtension(); break;
            case MaintenanceSting::InternetExtensions: urls = service.scanInternetPlugExtension(); break;
        }
        for (const URL& url : urls) {
            FileInformationPtr record = SuperScanService::getFileInformationFromUrl(url, keys, std::nullopt);
            // A location whose record cannot be built is left out. Finder IDs come from
            // childrens.size(), so the kept records are numbered 0, 1, 2 without gaps.
            if (!record) continue;
            category->size += record->size;
            record->setFinderID(static_cast<std::int64_t>(category->childrens.size()));
            record->attachInformation = wordFor(url);
            record->parentCategoryInfo = category;
            category->childrens.push_back(record);
        }
        featureInfo->categoryInfo.push_back(category);
        if (showPercent) showPercent(kind.percent);
    }
    log("MaintenanceService Finish");
    // The size passed is always 0, even though each category has summed its items' sizes.
    if (done) done(featureInfo, 0);
}

std::vector<MaintenanceService::URL> MaintenanceService::getFileUseEnumerator(const URL& path) {
    std::vector<URL> children;
    // Hidden entries and package contents are not visited, so a bundle such as a .mdimporter comes
    // back as one entry whose URL keeps its directory flag.
    DirectoryEnumerator enumerator(path.path(), EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden |
                                                    EnumerationOptions::SkipPackageContents);
    while (const auto* entry = enumerator.next()) children.push_back(URL::fileURL(entry->path, entry->isDirectory()));
    return children;
}

std::vector<MaintenanceService::URL> MaintenanceService::listKind(const std::string& folder, const std::string& suffix) {
    std::vector<URL> items;
    // Both the regular folder and its twin are read, so an item is listed whatever its switch
    // state.
    for (const std::string& path : {KnownLocations::rootPrefixed(folder), KnownLocations::rootPrefixed(folder) + kDisabled}) {
        for (const URL& child : getFileUseEnumerator(URL::fileURL(path, true))) {
            // The suffix test looks only at the last path component, against the kind's suffix
            // such as "mdimporter".
            if (endsWith(child.lastPathComponent(), suffix) && !PackageOwnership::shared().owns(child.path()))
                items.push_back(child);
        }
    }
    // Sorting by whole path puts twin items first: a space sorts before a slash, so
    // "/Library/Spotlight Disabled/B" precedes "/Library/Spotlight/A".
    std::sort(items.begin(), items.end(), [](const URL& a, const URL& b) { return a.path() < b.path(); });
    return items;
}

std::vector<MaintenanceService::URL> MaintenanceService::scanSpotlightExtension() {
    return listKind(kKinds[0].folder, kKinds[0].suffix);
}

std::vector<MaintenanceService::URL> MaintenanceService::scanPreferenceExtension() {
    return listKind(kKinds[1].folder, kKinds[1].suffix);
}

std::vector<MaintenanceService::URL> MaintenanceService::scanInternetPlugExtension() {
    return listKind(kKinds[2].folder, kKinds[2].suffix);
}

void MaintenanceService::moveExtensionCategory(const FileInformationPtr& file, Finish finish) {
    const std::string source = file->url.path();
    const std::string name = lastComponent(source);
    const std::string parent = parentOf(source);
    // The destination folder is the sibling twin: "/Library/Spotlight/A.mdimporter" goes to
    // "/Library/Spotlight Disabled", and an item there goes back to "/Library/Spotlight".
    const std::string folder = parentOf(parent) + "/" + switchedFolderName(lastComponent(parent));
    std::string destination = folder + "/" + name;
    // A taken name gets a number prefix, trying "0A.mdimporter", then "1A.mdimporter", until a
    // name is found that does not exist on disk.
    for (std::int64_t number = 0; exists(destination); ++number)
        destination = folder + "/" + std::to_string(number) + name;
    // The source's directory flag is kept, so a bundle's destination is still a directory URL.
    moveExtension({{file->url, URL::fileURL(destination, file->url.hasDirectoryPath()), file}}, std::move(finish));
}

void MaintenanceService::moveExtension(const std::vector<MoveRequest>& pathDict, Finish finish) {
    Dictionary eventDict = Dictionary::object();
    // The operation value sits beside the path keys in the same dictionary; it is what tells a
    // move from a clean.
    eventDict[keys::OperationValue] = static_cast<int>(OptimizationService::OptimizationID::Move);
    const auto addToEventDict = [&eventDict](const std::string& file, const std::string& toPath) {
        Dictionary entry = Dictionary::object();
        entry[keys::ToPath] = toPath;
        // Entries are keyed by source path, so two requests with the same source leave only the
        // last destination.
        eventDict[file] = std::move(entry);
    };
    std::vector<URL> sources;
    for (const auto& [source, destination, record] : pathDict) {
        addToEventDict(source.path(), destination.path());
        sources.push_back(source);
    }
    // pathDict and sources are copied into the handler because it runs after this returns,
    // possibly on another thread.
    MaintenanceCall::send(eventDict, [pathDict, sources, finish = std::move(finish)](const MaintenanceCall::Answer& answer) {
        // Without a reply, every source is reported failed with one shared reason.
        if (answer.outcome != MaintenanceCall::Outcome::Replied) {
            if (finish) finish(false, allFailed(sources, reasonFor(answer)));
            return;
        }
        if (!answer.success) {
            // On a failed reply no record is updated, and the failures come only from the helper's
            // per-path entries.
            if (finish) finish(false, failuresOf(answer.results));
            return;
        }
        for (const auto& [source, destination, record] : pathDict) {
            if (!record) continue;
            // Records change only here, on the thread the answer arrives on, and the word is
            // recomputed from the new parent folder.
            record->url = destination;
            record->attachInformation = wordFor(destination);
        }
        if (finish) finish(true, {});
    });
}

void MaintenanceService::removeExtensions(
    const std::vector<URL>& cleanPaths, std::function<void(bool, std::vector<Failure>, std::set<std::string>)> finish) {
    Dictionary eventDict = Dictionary::object();
    eventDict[keys::OperationValue] = static_cast<int>(OptimizationService::OptimizationID::Clean);
    // Each path maps to an empty object; only the operation value says what to do with it.
    const auto addToEventDict = [&eventDict](const std::string& file) { eventDict[file] = Dictionary::object(); };
    for (const URL& url : cleanPaths) addToEventDict(url.path());
    MaintenanceCall::send(eventDict, [cleanPaths, finish = std::move(finish)](const MaintenanceCall::Answer& answer) {
        if (answer.outcome != MaintenanceCall::Outcome::Replied) {
            // With no reply, every location failed and none is counted as removed.
            finish(false, allFailed(cleanPaths, reasonFor(answer)), {});
            return;
        }
        std::set<std::string> removed;
        if (answer.success) {
            // A successful reply counts every requested location as removed without reading the
            // per-path results.
            for (const URL& url : cleanPaths) removed.insert(url.path());
            finish(true, {}, std::move(removed));
            return;
        }
        // Only what the helper reports done is gone; an item it never reached is still on disk.
        if (answer.results.is_object()) {
            for (const auto& [path, entry] : answer.results.items()) {
                const auto status = entry.is_object() && entry.contains(keys::DeleteStatus)
                                        ? platform::ipc::readInt32(entry[keys::DeleteStatus])
                                        : std::nullopt;
                // kPathDone marks a path the helper finished; any other or unreadable status
                // leaves the path out of removed.
                if (status == platform::ipc::kPathDone) removed.insert(path);
            }
        }
        finish(false, failuresOf(answer.results), std::move(removed));
    });
}

void MaintenanceService::cleanExtensions(const std::vector<URL>& cleanPaths, Finish finish) {
    removeExtensions(cleanPaths, [finish = std::move(finish)](bool success, std::vector<Failure> failures,
                                                               std::set<std::string>) {
        // The set of removed paths is dropped, so callers of this form see only the flag and the
        // failures.
        if (finish) finish(success, std::move(failures));
    });
}

void MaintenanceService::cleanExtensionCategory(const std::vector<CategoryInformationPtr>& cates, Finish finish) {
    // The checked records as they stand now; each location is sent once.
    std::vector<std::pair<CategoryInformationPtr, std::vector<FileInformationPtr>>> checked;
    std::vector<URL> locations;
    std::set<std::string> seen;
    for (const CategoryInformationPtr& category : cates) {
        std::vector<FileInformationPtr> items;
        for (const FileInformationPtr& item : category->childrens) {
            // A state of 1 marks a checked record; records with any other state are left alone.
            if (item->state != 1) continue;
            items.push_back(item);
            // A location is sent once even when several checked records, possibly in different
            // categories, point at it. All of those records are still tracked.
            if (seen.insert(item->url.path()).second) locations.push_back(item->url);
        }
        checked.emplace_back(category, std::move(items));
    }
    // checked holds the records chosen now, so items added to a category while the request is out
    // are not touched by the callback.
    removeExtensions(locations, [checked, finish = std::move(finish)](bool success, std::vector<Failure> failures,
                                                                      std::set<std::string> removed) {
        for (const auto& [category, items] : checked) {
            bool changed = false;
            for (const FileInformationPtr& item : items) {
                // Items that were not removed are unchecked, so the list shows them as still
                // present and not selected.
                if (removed.count(item->url.path()) == 0) {
                    item->state = 0;
                    continue;
                }
                auto& children = category->childrens;
                const auto at = std::find(children.begin(), children.end(), item);
                // A record already taken out of its category since the request was sent is
                // skipped.
                if (at == children.end()) continue;
                children.erase(at);
                changed = true;
            }
            // Renumbering runs once per changed category, after all of its erasures.
            if (changed) renumber(category);
        }
        if (finish) finish(success, std::move(failures));
    });
}

void MaintenanceService::scanHelperTool(ToolsFinish finish) {
    // All disk and metadata work happens on a global queue, and finish runs there too.
    platform::dispatch::globalQueue()->async([this, finish = std::move(finish)] {
        // Returns a folder's children that the package manager does not own, sorted by path.
        // Unlike listKind, it applies no suffix filter.
        const auto visible = [this](const std::string& folder) {
            std::vector<URL> children;
            for (const URL& child : getFileUseEnumerator(URL::fileURL(KnownLocations::rootPrefixed(folder), true)))
                if (!PackageOwnership::shared().owns(child.path())) children.push_back(child);
            std::sort(children.begin(), children.end(), [](const URL& a, const URL& b) { return a.path() < b.path(); });
            return children;
        };
        std::map<std::string, URL> daemons;
        for (const auto& [folder, suffix] : std::vector<std::pair<std::string, std::string>>{
                 {"/Library/LaunchDaemons", "plist"},
                 {std::string("/Library/LaunchDaemons") + kDisabled, "plist"},
                 {"/etc/systemd/system", "service"}}) {
            for (const URL& child : visible(folder)) {
                const std::string name = child.lastPathComponent();
                // Two extensions are stripped, so "com.x.helper.plist" is keyed as "com.x" and
                // "foo.service" as "foo". A later folder's entry replaces an earlier one with the
                // same key, so /etc/systemd/system wins.
                if (endsWith(name, suffix)) daemons.insert_or_assign(deletingExtension(deletingExtension(name)), child);
            }
        }
        std::vector<URL> tools;
        for (const std::string& folder : {std::string("/Library/PrivilegedHelperTools"),
                                          std::string("/Library/PrivilegedHelperTools") + kDisabled,
                                          std::string("/usr/local/libexec")}) {
            const std::vector<URL> children = visible(folder);
            tools.insert(tools.end(), children.begin(), children.end());
        }
        std::map<std::string, std::vector<std::string>> applications;
        const auto metadata = AppMetadata::shared();
        for (const std::string& path : metadata->applicationPaths()) {
            const auto info = metadata->info(path);
            // Applications without an identifier are skipped, and several paths may share one
            // identifier.
            if (info && info->identifier) applications[*info->identifier].push_back(path);
        }
        std::map<std::string, std::vector<URL>> result;
        for (const URL& tool : tools) {
            // One extension is stripped, so the tool "com.x.helper" becomes "com.x", the same key
            // the daemon "com.x.helper.plist" gets above.
            const std::string identifier = deletingExtension(tool.lastPathComponent());
            const auto found = applications.find(identifier);
            if (found == applications.end()) continue;
            std::vector<URL> entry{tool};
            // min_element picks the lexicographically smallest path among the applications with
            // that identifier.
            entry.push_back(URL::fileURL(*std::min_element(found->second.begin(), found->second.end())));
            if (const auto daemon = daemons.find(identifier); daemon != daemons.end()) entry.push_back(daemon->second);
            // A tool from a later folder with the same identifier overwrites an earlier one, so
            // the last in folder order is kept.
            result[identifier] = std::move(entry);
        }
        if (finish) finish(std::move(result));
    });
}

}  // namespace kelvra
