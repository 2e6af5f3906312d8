/*
 * Finds installed applications, their related files, and files left behind by removed
 * applications, then regroups the results after a clean. A fast scan starts in
 * scanProUninstallerSoftwareFast and queries application paths on a global queue.
 * handleQueryOutput then fans the candidates out to examineCandidate jobs on the global queue.
 * Each job reports through mergeCandidate onto the scan's serial queue, and the merge that
 * completes the count calls completeFast. The per-application, unused and leftover searches read
 * the replaceable static folder lists and skip any path that the package manager owns.
 * sortCategory is registered with the clean engine when this file is loaded.
 */
#include "engine/uninstall/UninstallScanService.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "engine/clean/HelperCleanService.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/uninstall/AppMetadata.h"
#include "engine/uninstall/PackageOwnership.h"
#include "engine/uninstall/UninstallSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::KnownLocations;
using platform::foundation::URL;
using threadloom::SerialGCDService;

namespace {

// Kind value given to every application record built here, both the scanned applications and the
// leftover groups.
constexpr auto kAppKind = static_cast<std::int64_t>(CategoryInfomationKind::App);

void log(const std::string& text) { LogService::shard().log(LogService::LogLevel::Info, text); }

using uninstall::exists;
using uninstall::lastComponent;
using uninstall::runGuardedOnce;
using uninstall::startsWith;

// `path` is `folder` or lies below it (whole path components).
bool isAtOrUnder(const std::string& path, const std::string& folder) {
    // An empty folder matches nothing. With folder "/home/u", "/home/u/x" matches, but
    // "/home/u2/x" does not, because the byte after the prefix is '2' and not '/'. A folder ending
    // in '/' matches any path that begins with it.
    if (folder.empty() || !startsWith(path, folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

// The feature's first category, which receives the top-level application records; nullptr when the
// feature has no categories.
CategoryInformationPtr allCategory(const FeatureInformationPtr& featureInfo) {
    return featureInfo->categoryInfo.empty() ? nullptr : featureInfo->categoryInfo.front();
}

template <typename T>
using StaticList = uninstall::Replaceable<T>;

// The static lists: built once when first read, replaceable.
StaticList<std::vector<URL>>& blackListStorage() {
    // Built from the get* function on first use and allocated with new, so the list is never
    // destroyed and stays readable during static destruction.
    static auto* list = new StaticList<std::vector<URL>>(&UninstallScanService::getBlackList);
    return *list;
}
StaticList<std::vector<std::string>>& regularFolderStorage() {
    static auto* list = new StaticList<std::vector<std::string>>(&UninstallScanService::getApplicationRegularFolder);
    return *list;
}
StaticList<std::vector<std::string>>& specialAppStorage() {
    static auto* list = new StaticList<std::vector<std::string>>(&UninstallScanService::getSpecialApp);
    return *list;
}

// Uses lstat, so a link to a folder, or a path whose status fails, becomes a file URL. The
// record's number is the feature's current category count, not a count of applications.
CategoryInformationPtr makeAppRecord(const FeatureInformationPtr& featureInfo, const std::string& path,
                                     const AppMetadata::Info& info) {
    struct stat status {};
    const bool isFolder = ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    return std::make_shared<CategoryInformation>(
        0, static_cast<std::int64_t>(featureInfo->categoryInfo.size()), info.title, info.icon, 0,
        info.typeDescription, kAppKind, std::vector<URL>{URL::fileURL(path, isFolder)},
        std::vector<FileInformationPtr>{}, featureInfo, std::any(), 1, true);
}

// A com.apple. identifier is listed only when appleApp() lacks it: "com.apple.Safari" is left out,
// "com.apple.Xcode" is kept. Any other identifier is kept unless it begins with com.setapp.teaser.
bool isListedIdentifier(const std::string& identifier) {
    if (startsWith(identifier, "com.apple.")) return UninstallScanService::appleApp().count(identifier) == 0;
    return !startsWith(identifier, "com.setapp.teaser");
}

// The XDG folders: what lies there cannot be told apart from a package-managed program's traces.
bool isXdgLocation(const std::string& path) {
    for (const std::string& folder : {KnownLocations::applicationSupport(), KnownLocations::preferences(),
                                      KnownLocations::caches(), KnownLocations::state()}) {
        // A path equal to one of the folders counts as well as one below it.
        if (isAtOrUnder(path, folder)) return true;
    }
    return false;
}

// Working state of one fast scan, shared by its jobs; counter and groups change only in merges.
struct FastScan {
    FeatureInformationPtr featureInfo;
    // The value startRun gave this run; it is handed back to finishScan so that only this run is
    // ended.
    std::uint64_t generation = 0;
    SuperScanService::ShowPercentCallback showPercent;
    UninstallScanService::AppsDone done;
    // The serial queue on which every merge runs, so finished and groups are changed by one job at
    // a time.
    UninstallScanService::Dispatch dispatch;
    // Path of the first /Volumes entry whose path contains "Macintosh HD"; empty when there is
    // none.
    std::string volumePrefix;
    // Set before any job is dispatched; once finished reaches it, the scan completes.
    std::size_t candidateCount = 0;
    std::size_t finished = 0;
    // Records keyed by identifier; a std::map, so completion walks the identifiers in sorted
    // order.
    std::map<std::string, std::vector<CategoryInformationPtr>> groups;
};

void completeFast(FastScan& scan) {
    const CategoryInformationPtr all = allCategory(scan.featureInfo);
    for (auto& [identifier, records] : scan.groups) {
        // Orders by title followed by path: two "Foo" records at /Applications/Foo.app and
        // /home/u/Applications/Foo.app compare as "Foo/Applications..." against "Foo/home...", so
        // the /Applications copy comes first and becomes the top-level record.
        std::sort(records.begin(), records.end(), [](const CategoryInformationPtr& a, const CategoryInformationPtr& b) {
            return a->title + a->urls.front().path() < b->title + b->urls.front().path();
        });
        const CategoryInformationPtr& first = records.front();
        // Later records become children at level 2; scanListFromApps picks up exactly those as
        // copies of the application.
        if (records.size() > 1) {
            if (!first->childrenCateogry) first->childrenCateogry.emplace();
            for (std::size_t k = 1; k < records.size(); ++k) {
                records[k]->levelInt = 2;
                first->childrenCateogry->push_back(records[k]);
            }
        }
        // Top-level records are told apart by their URL, not their number.
        first->setFinderID(all ? static_cast<std::int64_t>(all->childrens.size()) : 0);
        // The top-level record is added only when the all category already has a children list;
        // the fast scan clears that list but never creates it.
        if (all && all->childrenCateogry) all->childrenCateogry->push_back(first);
    }
    // Progress is reported full, the run is ended with its generation, and only then is done
    // called.
    if (scan.showPercent) scan.showPercent(1.0f);
    log("UninstallScanService Start 4");
    log("UninstallScanService Finish");
    SuperScanService::finishScan(scan.featureInfo->finderID, scan.generation);
    if (scan.done) scan.done(scan.featureInfo, 0);
}

// Every candidate must come through here exactly once, with an empty identifier and record when it
// is rejected. Otherwise finished would never reach candidateCount and the scan would not
// complete.
void mergeCandidate(const std::shared_ptr<FastScan>& scan, std::optional<std::string> identifier,
                    CategoryInformationPtr record) {
    runGuardedOnce(*scan->dispatch, [scan, identifier = std::move(identifier), record = std::move(record)] {
        ++scan->finished;
        if (identifier && record && isListedIdentifier(*identifier)) {
            // The main volume's mount and the target path name one bundle: it is listed once.
            auto& group = scan->groups[*identifier];
            // Records compare by their first URL. A record already in the group with that URL
            // keeps the new one out, so the same bundle reached two ways is listed once.
            const bool listed = std::any_of(group.begin(), group.end(), [&](const CategoryInformationPtr& other) {
                return other->urls.front() == record->urls.front();
            });
            if (!listed) group.push_back(record);
        }
        // Only the merge that brings finished up to the count runs completion.
        if (scan->finished == scan->candidateCount) completeFast(*scan);
    });
}

// Runs concurrently on the global queue, one job per candidate. Every rejection path still merges,
// so the count stays right.
void examineCandidate(const std::shared_ptr<FastScan>& scan, const std::string& candidate) {
    const std::string home = KnownLocations::home();
    const std::string applications = KnownLocations::rootPrefixed("/Applications");
    std::string path = candidate;
    const std::string& prefix = scan->volumePrefix;
    // Example: with prefix "/Volumes/Macintosh HD", the candidate "/Volumes/Macintosh
    // HD/Applications/Foo.app" leaves rest "/Applications/Foo.app", which is resolved to the
    // target path. Any other rest is rejected.
    if (!prefix.empty() && startsWith(candidate, prefix)) {
        // A path of the main volume's mount names the same item as the target path after it.
        const std::string rest = candidate.substr(prefix.size());
        if (!startsWith(rest, "/Users") && !startsWith(rest, "/Applications")) return mergeCandidate(scan, {}, {});
        path = KnownLocations::resolve(rest);
    } else if (!isAtOrUnder(candidate, home) && !isAtOrUnder(candidate, applications)) {
        return mergeCandidate(scan, {}, {});
    }
    // These tests, like the bundle count, look at the candidate as given, not at the resolved
    // path.
    if (candidate.find("Applications (Parallels)") != std::string::npos ||
        candidate.find("/Parallels/") != std::string::npos)
        return mergeCandidate(scan, {}, {});
    std::size_t bundles = 0;
    // Counts ".app" occurrences, stepping four bytes past each hit.
    // "/Applications/Foo.app/Contents/Helper.app" counts 2 and is rejected as a nested bundle.
    for (std::size_t at = candidate.find(".app"); at != std::string::npos; at = candidate.find(".app", at + 4))
        ++bundles;
    // The resolved path must exist and must not be listed by dpkg.
    if (bundles >= 2 || !exists(path) || PackageOwnership::shared().owns(path)) return mergeCandidate(scan, {}, {});
    const std::optional<AppMetadata::Info> info = AppMetadata::shared()->info(path);
    if (!info) return mergeCandidate(scan, {}, {});
    // The identifier may be empty; the merge then drops the record.
    mergeCandidate(scan, info->identifier, makeAppRecord(scan->featureInfo, path, *info));
}

// Runs on the scan's private queue with the queried paths; an empty query ends the run or falls
// back to the plain walk.
void handleQueryOutput(const std::shared_ptr<FastScan>& scan, const std::vector<std::string>& paths,
                       SuperScanService::ProgressCallback progress, SuperScanService::SingleDoneCallback singleDone) {
    log("UninstallScanService Start 2");
    // A std::set, so duplicate paths, and /Applications children already named by the query, are
    // examined once.
    std::set<std::string> candidates;
    for (const std::string& path : paths)
        if (!path.empty()) candidates.insert(path);
    const std::int64_t finderID = scan->featureInfo->finderID;
    if (candidates.empty()) {
        // On a stop, done is called before finishScan, which is the opposite order to
        // completeFast.
        if (SuperScanService::isSuspended(finderID)) {
            if (scan->done) scan->done(scan->featureInfo, 0);
            SuperScanService::finishScan(finderID, scan->generation);
            log("UninstallScanService Suspend Finish-1");
        } else {
            // With no query results and no stop, the plain walk of /Applications takes over the
            // same callbacks.
            log("UninstallScanService Code = 1");
            UninstallScanService::scanProUninstallerSoftwareCommon(scan->featureInfo, std::move(progress),
                                                                   scan->showPercent, std::move(singleDone),
                                                                   scan->done, scan->dispatch);
        }
        return;
    }
    const auto children = EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden |
                          EnumerationOptions::SkipPackageContents;
    // Only the direct children of /Applications are added; hidden entries and package contents are
    // skipped.
    DirectoryEnumerator applications(KnownLocations::rootPrefixed("/Applications"), children);
    while (const auto* entry = applications.next()) candidates.insert(entry->path);
    DirectoryEnumerator volumes(KnownLocations::rootPrefixed("/Volumes"), children);
    // Takes the first matching volume and stops looking.
    while (const auto* entry = volumes.next()) {
        if (entry->path.find("Macintosh HD") != std::string::npos) {
            scan->volumePrefix = entry->path;
            break;
        }
    }
    log("UninstallScanService Start 3");
    // Set before the first dispatch, so every merge compares against the final count. The set is
    // not empty here, so completion always has a last merge.
    scan->candidateCount = candidates.size();
    for (const std::string& candidate : candidates) {
        platform::dispatch::globalQueue()->async([scan, candidate] { examineCandidate(scan, candidate); });
    }
}

}  // namespace

void UninstallScanService::scanUninstallerSoftware(const FeatureInformationPtr& featureInfo,
                                                   const std::string& version, ProgressCallback progress,
                                                   ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                                   AppsDone done, const Dispatch& dispatch) {
    // A version that is not pro returns without calling any callback.
    if (!isProVersion(version)) return;
    scanProUninstallerSoftwareFast(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                                   std::move(done), dispatch);
}

void UninstallScanService::scanProUninstallerSoftwareFast(const FeatureInformationPtr& featureInfo,
                                                          ProgressCallback progress, ShowPercentCallback showPercent,
                                                          SingleDoneCallback singleDone, AppsDone done,
                                                          const Dispatch& dispatch) {
    // With no generation, no run is started for this finderID; the call logs and returns without
    // calling any callback.
    const std::optional<std::uint64_t> generation = startRun(featureInfo->finderID);
    if (!generation) {
        log("UninstallScanService Scanning");
        return;
    }
    log("UninstallScanService Start");
    auto scan = std::make_shared<FastScan>();
    scan->featureInfo = featureInfo;
    scan->generation = *generation;
    scan->showPercent = std::move(showPercent);
    scan->done = std::move(done);
    // Without a caller's dispatch, a new serial queue keeps the merges one at a time.
    scan->dispatch = dispatch ? dispatch : std::make_shared<SerialGCDService>(SerialGCDService::GCDQOS::Default);
    if (scan->showPercent) scan->showPercent(0.5f);
    // Earlier results are cleared before new ones are collected, and the all category's size is
    // reset.
    if (const CategoryInformationPtr all = allCategory(featureInfo)) {
        if (all->childrenCateogry) all->childrenCateogry->clear();
        all->size = 0;
    }
    platform::dispatch::globalQueue()->async([scan, progress = std::move(progress),
                                              singleDone = std::move(singleDone)]() mutable {
        log("UninstallScanService Start 1");
        // The metadata query runs here, off the caller's thread.
        std::vector<std::string> paths = AppMetadata::shared()->applicationPaths();
        // The answer is read on a queue of the scan's own, as a tool's output would be; a stop
        // during the query leaves it empty.
        auto runner = std::make_shared<SerialGCDService>(SerialGCDService::GCDQOS::Default);
        // runner is captured in its own job, so the queue stays alive until that job has run.
        runGuardedOnce(*runner, [scan, paths = std::move(paths), progress = std::move(progress),
                             singleDone = std::move(singleDone), runner]() mutable {
            if (isSuspended(scan->featureInfo->finderID)) paths.clear();
            handleQueryOutput(scan, paths, std::move(progress), std::move(singleDone));
        });
    });
}

// Walks all of /Applications recursively and lists each qualifying application on its own. This
// walk does not group copies and does not use a generation.
void UninstallScanService::scanProUninstallerSoftwareCommon(const FeatureInformationPtr& featureInfo,
                                                            ProgressCallback /*progress*/,
                                                            ShowPercentCallback showPercent,
                                                            SingleDoneCallback /*singleDone*/, AppsDone done,
                                                            const Dispatch& /*dispatch*/) {
    // On a stop, done is called at once, with no progress report.
    if (isSuspended(featureInfo->finderID)) {
        if (done) done(featureInfo, 0);
        return;
    }
    if (showPercent) showPercent(0.5f);
    platform::dispatch::globalQueue()->async([featureInfo, showPercent = std::move(showPercent),
                                              done = std::move(done)] {
        std::vector<CategoryInformationPtr> records;
        DirectoryEnumerator walk(KnownLocations::rootPrefixed("/Applications"),
                                 EnumerationOptions::SkipHidden | EnumerationOptions::SkipPackageContents);
        while (const auto* entry = walk.next()) {
            const std::size_t dot = entry->name.rfind('.');
            // The last dot must not be the first byte, and "app" must follow it. "Foo.app" passes;
            // ".app" and "Foo.txt" are skipped.
            if (dot == std::string::npos || dot == 0 || entry->name.find("app", dot + 1) == std::string::npos) continue;
            if (entry->status.type == platform::foundation::FileType::Symlink ||
                PackageOwnership::shared().owns(entry->path))
                continue;
            const std::optional<AppMetadata::Info> info = AppMetadata::shared()->info(entry->path);
            // Applications without an identifier, or from setapp teasers, are skipped.
            if (!info || !info->identifier || startsWith(*info->identifier, "com.setapp.teaser")) continue;
            records.push_back(makeAppRecord(featureInfo, entry->path, *info));
        }
        // Replaces the all category's list wholesale with the new records.
        if (const CategoryInformationPtr all = allCategory(featureInfo)) all->childrenCateogry = std::move(records);
        if (showPercent) showPercent(1.0f);
        log("UninstallScanService Finish");
        // Marks the run ended through the scan status rather than finishScan.
        setScanStatus(featureInfo->finderID, ScanState::end);
        if (done) done(featureInfo, 0);
    });
}

void UninstallScanService::suspendFinish(const FeatureInformationPtr& featureInfo) {
    setScanStatus(featureInfo->finderID, ScanState::end);
}

// Identifiers of built-in applications that isListedIdentifier keeps out of the results.
const std::set<std::string>& UninstallScanService::appleApp() {
    static const std::set<std::string> identifiers = {
        "com.apple.siri.launcher", "com.apple.Music", "com.apple.findmy", "com.apple.QuickTimePlayerX",
        "com.apple.Chess", "com.apple.PhotoBooth", "com.apple.iBooksX", "com.apple.Notes", "com.apple.Image_Capture",
        "com.apple.Home", "com.apple.Preview", "com.apple.news", "com.apple.TextEdit", "com.apple.podcasts",
        "com.apple.TV", "com.apple.stocks", "com.apple.mail", "com.apple.Dictionary", "com.apple.AddressBook",
        "com.apple.backup.launcher", "com.apple.airport.airportutility", "com.apple.VoiceOverUtility",
        "com.apple.Terminal", "com.apple.ActivityMonitor", "com.apple.screenshot.launcher", "com.apple.grapher",
        "com.apple.audio.AudioMIDISetup", "com.apple.SystemProfiler", "com.apple.keychainaccess",
        "com.apple.MigrateAssistant", "com.apple.ScriptEditor2", "com.apple.ColorSyncUtility", "com.apple.Console",
        "com.apple.DiskUtility", "com.apple.BluetoothFileExchange", "com.apple.bootcampassistant",
        "com.apple.DigitalColorMeter", "com.apple.FontBook", "com.apple.FaceTime", "com.apple.Maps",
        "com.apple.exposelauncher", "com.apple.Stickies", "com.apple.Photos", "com.apple.MobileSMS",
        "com.apple.calculator", "com.apple.VoiceMemos", "com.apple.launchpad.launcher", "com.apple.reminders",
        "com.apple.AppStore", "com.apple.Automator", "com.apple.iCal", "com.apple.systempreferences",
        "com.apple.Safari"};
    return identifiers;
}

std::vector<URL> UninstallScanService::blackList() { return blackListStorage().get(); }

void UninstallScanService::setBlackList(std::vector<URL> list) { blackListStorage().set(std::move(list)); }

// Walks /System/Applications recursively, hidden entries included, without entering packages; each
// entry becomes a URL with its folder flag.
std::vector<URL> UninstallScanService::getBlackList() {
    std::vector<URL> list;
    DirectoryEnumerator walk(KnownLocations::rootPrefixed("/System/Applications"),
                             EnumerationOptions::SkipPackageContents);
    while (const auto* entry = walk.next()) list.push_back(URL::fileURL(entry->path, entry->isDirectory()));
    return list;
}

std::vector<std::string> UninstallScanService::regularFolderList() { return regularFolderStorage().get(); }

void UninstallScanService::setRegularFolderList(std::vector<std::string> list) {
    regularFolderStorage().set(std::move(list));
}

// Folders whose direct children are matched by name against an application, and in which leftovers
// are looked for.
std::vector<std::string> UninstallScanService::getApplicationRegularFolder() {
    std::vector<std::string> folders;
    for (const char* name : {"Preferences", "PreferencePanes", "LaunchAgents", "LaunchDaemons",
                             "PrivilegedHelperTools", "StartupItems"})
        folders.push_back(KnownLocations::resolve(std::string("/Library/") + name));
    for (const char* name : {"Preferences", "PreferencePanes", "LaunchAgents", "Saved Application State",
                             "Containers", "WebKit", "Cache", "Cookies", "Logs"})
        folders.push_back(KnownLocations::resolve(std::string("~/Library/") + name));
    folders.push_back(KnownLocations::resolve("~/Library/Application Support"));
    folders.push_back(KnownLocations::resolve("/Users/Shared"));
    // Where a desktop application leaves traces of its own: its launcher entry and its autostart entry.
    folders.push_back(AppMetadata::userApplicationsFolder());
    // The autostart folder is taken under the preferences location.
    folders.push_back(KnownLocations::preferences() + "/autostart");
    return folders;
}

std::vector<std::string> UninstallScanService::specialApp() { return specialAppStorage().get(); }

void UninstallScanService::setSpecialApp(std::vector<std::string> list) { specialAppStorage().set(std::move(list)); }

// Substrings looked for inside an application's identifier. Only the vmware and parallels words
// yield extra queries in getSpecialAppSpecialFile; the others match and add nothing.
std::vector<std::string> UninstallScanService::getSpecialApp() {
    return {"com.vmware", "com.adobe", "com.parallels.desktop.console", "com.google.Chrome", "com.apple.Safari"};
}

namespace {

// The application's name and identifier, the prefixes its related items' names begin with.
struct RelatedNames {
    std::string name;
    std::string identifier;

    // Case-sensitive prefix test on either name. With name "Foo" and identifier "com.foo.bar",
    // both "Foo Helper" and "com.foo.bar.plist" match, but "foo.plist" does not.
    bool matches(std::string_view item) const { return begins(item, name) || begins(item, identifier); }

private:
    // An empty prefix matches nothing; the first byte settles most items without a call.
    static bool begins(std::string_view item, const std::string& prefix) {
        return !prefix.empty() && !item.empty() && item.front() == prefix.front() && startsWith(item, prefix);
    }
};

// The paths of a regular folder's children, hidden ones left out, in byte order of their names, as
// the directory enumerator lists them. Read from the listing alone: they are judged by name, and a
// status call per child (the enumerator's) was most of the cost with 10^5 children. A folder that is
// a link is not listed, as with the enumerator.
std::vector<std::string> childPaths(const std::string& folder) {
    std::vector<std::string> names;
    // O_NOFOLLOW makes the open fail on a link, and a folder that cannot be opened yields no
    // children.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return names;
    // On success fdopendir takes the descriptor, and closedir later closes it. On failure the
    // descriptor is closed here.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return names;
    }
    while (const struct dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);  // hidden ones, "." and ".."
    }
    ::closedir(listing);
    // Names are sorted before the prefix is added, so the order is by name alone.
    std::sort(names.begin(), names.end());
    // A slash is added only when the folder lacks one: "/Library/Preferences" gives
    // "/Library/Preferences/x.plist".
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    for (std::string& name : names) name.insert(0, prefix);
    return names;
}

// Nothing when the application has no identifier.
std::optional<RelatedNames> relatedNames(const std::string& appPath) {
    const std::optional<AppMetadata::Info> info = AppMetadata::shared()->info(appPath);
    if (!info || !info->identifier) return std::nullopt;
    RelatedNames names;
    // An empty title matches nothing, so only the identifier is then used.
    names.name = info->title;
    names.identifier = *info->identifier;
    return names;
}

}  // namespace

std::set<std::string> UninstallScanService::machAppInfoList(const std::string& appPath,
                                                            const std::vector<std::string>& paths) {
    std::set<std::string> result;
    const auto names = relatedNames(appPath);
    if (!names) return result;
    // Every application of a scan tests every candidate: memrchr finds the last component fastest.
    for (const std::string& path : paths) {
        const auto* slash = static_cast<const char*>(::memrchr(path.data(), '/', path.size()));
        // The last component is what follows the final slash; a path with no slash is taken whole.
        const std::size_t start = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path.data()) + 1;
        // The result is a set, so a path given twice appears once.
        if (names->matches(std::string_view(path).substr(start))) result.insert(path);
    }
    return result;
}

std::set<std::string> UninstallScanService::machAppInfoList(const std::string& appPath) {
    std::set<std::string> result;
    const auto names = relatedNames(appPath);
    if (!names) return result;
    // Every regular folder is listed again on each call; a path found twice collapses in the set.
    for (const std::string& folder : regularFolderList()) {
        for (std::string& path : childPaths(folder))
            if (names->matches(lastComponent(path))) result.insert(std::move(path));
    }
    return result;
}

std::vector<std::string> UninstallScanService::getSpecialAppSpecialFile(const std::string& name) {
    // Only an exact "com.vmware" asks for virtual machine files.
    if (name == "com.vmware") return {"kMDItemFSName == *vmwarevm*"};
    // The table names Parallels by its console's identifier: every Parallels name asks for its machines.
    if (startsWith(name, "com.parallels")) return {"kMDItemFSName == *pvm*"};
    return {};
}

// Runs each name query through the metadata service and concatenates the results; duplicates are
// kept.
std::vector<std::string> UninstallScanService::getSpecialAppFile(const std::vector<std::string>& arg) {
    std::vector<std::string> found;
    for (const std::string& query : arg) {
        std::vector<std::string> items = AppMetadata::shared()->findByName(query);
        found.insert(found.end(), items.begin(), items.end());
    }
    return found;
}

std::vector<std::string> UninstallScanService::getAllCommonPath() {
    std::unordered_set<std::string> seen;
    std::vector<std::string> paths;
    for (const std::string& folder : regularFolderList()) {
        for (std::string& path : childPaths(folder))
            if (seen.insert(path).second) paths.push_back(std::move(path));
    }
    return paths;
}

void UninstallScanService::scanListFromApps(const FeatureInformationPtr& featureInfo, const CategoryInformationPtr& app,
                                            ProgressCallback /*progress*/, ShowPercentCallback /*showPercent*/,
                                            SingleDoneCallback /*singleDone*/, AppDone done,
                                            const std::optional<std::vector<std::string>>& paths,
                                            const Dispatch& /*dispatch*/) {
    // Resource keys read for every related item.
    static const URLResourceKeySet keys{URLResourceKey::LocalizedName,         URLResourceKey::FileSize,
                                        URLResourceKey::EffectiveIcon,         URLResourceKey::IsDirectory,
                                        URLResourceKey::IsPackage,             URLResourceKey::ContentModificationDate,
                                        URLResourceKey::LocalizedTypeDescription};
    const std::int64_t finderID = featureInfo->finderID;
    auto totals = std::make_shared<ScanFilesInformation>(URL::fileURL("", false));
    // Every exit passes through here, so done is called exactly once per call, even on a stop.
    const auto finish = [&] {
        if (done) done(totals, app);
    };
    // When stopped, or when the application has no URL, done gets empty totals and the application
    // is left unchanged.
    if (isSuspended(finderID) || app->urls.empty()) return finish();

    const URL bundleURL = app->urls.front();
    // The bundle is measured once; it counts as a folder in the totals, but its record joins the
    // list only at the end.
    const std::int64_t bundleSize = getPackageSizeFromTerminal(bundleURL);
    totals->folderNumber += 1;
    totals->folderSize += bundleSize;

    std::int64_t total = 0;
    std::vector<FileInformationPtr> list;
    const auto keep = [&](const FileInformationPtr& record) {
        total += record->size;
        list.push_back(record);
    };
    // The items share a few parent folders: each is resolved once for this application.
    PackageOwnership::FolderResolver folders;
    // Skips paths dpkg owns. Records of kind File count toward the file totals; every other kind
    // counts as a folder.
    const auto addItem = [&](const URL& url) {
        if (PackageOwnership::shared().owns(url.path(), folders)) return;
        FileInformationPtr record = getFileInformationFromUrl(url, keys, app, std::nullopt);
        if (!record) return;
        keep(record);
        if (record->fileKind == static_cast<std::int64_t>(FilesKind::File)) {
            totals->fileSize += record->size;
            totals->fileNumber += 1;
        } else {
            totals->folderSize += record->size;
            totals->folderNumber += 1;
        }
    };
    // Each copy is measured itself: copies of one application may differ in size.
    const auto addCopy = [&](const URL& url) {
        const std::int64_t size = getPackageSizeFromTerminal(url);
        // A copy at or under kPackageSizeLimit is handled as an ordinary item. A larger one keeps
        // its measured size, and its record is counted as a folder.
        if (size <= kPackageSizeLimit) return addItem(url);
        if (FileInformationPtr record = getFileInformationFromUrl(url, keys, app, size)) {
            keep(record);
            totals->folderSize += size;
            totals->folderNumber += 1;
        }
    };

    if (app->childrenCateogry) {
        for (const CategoryInformationPtr& copy : *app->childrenCateogry) {
            // Only level-2 children, the copies nested by completeFast, are measured; records
            // without a URL are skipped.
            if (copy->levelInt != 2 || isSuspended(finderID) || copy->urls.empty()) continue;
            addCopy(copy->urls.front());
        }
        // The copies are cleared once measured, so they are not counted again on a later call.
        app->childrenCateogry->clear();
    }
    if (isSuspended(finderID)) return finish();

    const std::string bundlePath = bundleURL.path();
    // Uses the caller's path list when given; otherwise it lists the regular folders.
    for (const std::string& path : paths ? machAppInfoList(bundlePath, *paths) : machAppInfoList(bundlePath))
        addItem(URL::fileURL(path));

    if (const auto info = AppMetadata::shared()->info(bundleURL.path()); info && info->identifier) {
        for (const std::string& word : specialApp()) {
            // For example, an identifier containing "com.vmware" asks for its virtual machine
            // files. Paths that are empty or do not exist are skipped.
            if (isSuspended(finderID) || info->identifier->find(word) == std::string::npos) continue;
            const std::vector<std::string> queries = getSpecialAppSpecialFile(word);
            if (queries.empty()) continue;
            for (const std::string& path : getSpecialAppFile(queries))
                if (!path.empty() && exists(path)) addItem(URL::fileURL(path));
        }
    }
    if (isSuspended(finderID)) return finish();

    // The bundle's record is given its measured size only above the limit; otherwise
    // getFileInformationFromUrl sizes it.
    const std::optional<std::int64_t> inputSize =
        bundleSize > kPackageSizeLimit ? std::optional<std::int64_t>(bundleSize) : std::nullopt;
    if (FileInformationPtr record = getFileInformationFromUrl(bundleURL, keys, app, inputSize)) {
        total += record->size;
        // The bundle's record goes first in the list, and its size counts toward the application's
        // size.
        list.insert(list.begin(), record);
    }
    app->size = total;
    app->childrens = std::move(list);
    finish();
}

// Checks every application concurrently and calls finish once with the applications whose use is
// never recorded; their order follows completion, not input.
void UninstallScanService::getUnusedAppPath(const std::vector<CategoryInformationPtr>& categoryInfos,
                                            UnusedFinish finish) {
    if (categoryInfos.empty()) {
        if (finish) finish({});
        return;
    }
    struct Search {
        std::vector<CategoryInformationPtr> unused;
        std::size_t finished = 0;
        std::size_t count = 0;
        UnusedFinish finish;
        std::shared_ptr<SerialGCDService> queue;
    };
    auto search = std::make_shared<Search>();
    search->count = categoryInfos.size();
    search->finish = std::move(finish);
    search->queue = std::make_shared<SerialGCDService>(SerialGCDService::GCDQOS::Default);
    for (const CategoryInformationPtr& app : categoryInfos) {
        platform::dispatch::globalQueue()->async([search, app] {
            // Unused only on known answers: a copy whose use is unknown keeps the application.
            const auto neverUsed = [](const CategoryInformationPtr& copy) {
                // A copy without a URL does not count as never used, so it keeps its application.
                return !copy->urls.empty() && AppMetadata::shared()->lastUsed(copy->urls.front().path()).kind ==
                                                  AppMetadata::LastUsed::Kind::None;
            };
            // An application is unused only when it and every one of its copies report kind None.
            bool unused = neverUsed(app);
            if (unused && app->childrenCateogry) {
                for (const CategoryInformationPtr& copy : *app->childrenCateogry) unused = unused && neverUsed(copy);
            }
            // Counting and collecting happen on the search's serial queue, so the last job alone
            // calls finish.
            runGuardedOnce(*search->queue, [search, app, unused] {
                ++search->finished;
                if (unused) search->unused.push_back(app);
                if (search->finished == search->count && search->finish) search->finish(search->unused);
            });
        });
    }
}

std::vector<CategoryInformationPtr> UninstallScanService::getLeftoverAppPath(const FeatureInformationPtr& featureInfo) {
    static const URLResourceKeySet keys{URLResourceKey::IsRegularFile, URLResourceKey::EffectiveIcon,
                                        URLResourceKey::CreationDate, URLResourceKey::IsDirectory,
                                        URLResourceKey::IsPackage};
    // Identifiers and titles of the listed applications; a leftover whose name matches either is
    // skipped.
    std::set<std::string> installed;
    if (const CategoryInformationPtr all = allCategory(featureInfo); all && all->childrenCateogry) {
        for (const CategoryInformationPtr& app : *all->childrenCateogry) {
            if (app->urls.empty()) continue;
            const auto info = AppMetadata::shared()->info(app->urls.front().path());
            if (!info) continue;
            if (info->identifier) installed.insert(*info->identifier);
            installed.insert(info->title);
        }
    }
    std::map<std::string, std::vector<std::string>> candidates;
    for (const std::string& path : getAllCommonPath()) {
        // Items in the XDG folders and names starting with com.apple are never offered.
        if (isXdgLocation(path)) continue;
        std::string name(lastComponent(path));
        if (name.empty() || startsWith(name, "com.apple")) continue;
        // Every ".plist" is removed: "com.foo.bar.plist" becomes "com.foo.bar", which then matches
        // an installed identifier.
        for (std::size_t at = name.find(".plist"); at != std::string::npos; at = name.find(".plist", at))
            name.erase(at, 6);
        candidates[name].push_back(path);
    }
    std::vector<CategoryInformationPtr> result;
    PackageOwnership::FolderResolver folders;
    for (const auto& [name, paths] : candidates) {
        if (installed.count(name) > 0) continue;
        // The icon is read from the group's first path; when that read fails, the whole group is
        // dropped.
        const auto iconValues = URLResourceValues::read(paths.front(), {URLResourceKey::EffectiveIcon});
        if (!iconValues) continue;
        auto category = std::make_shared<CategoryInformation>(
            0, static_cast<std::int64_t>(result.size()), name, iconValues->effectiveIcon.value_or(""), 0, "", kAppKind,
            std::vector<URL>{}, std::vector<FileInformationPtr>{}, featureInfo, std::any(), 1, true);
        std::vector<FileInformationPtr> files;
        std::int64_t size = 0;
        for (const std::string& path : paths) {
            // One resolver serves the whole search, since the groups share parent folders.
            if (PackageOwnership::shared().owns(path, folders)) continue;
            const URL url = URL::fileURL(path);
            FileInformationPtr record = getFileInformationFromUrl(url, keys, category, std::nullopt);
            // Items that are owned, unreadable or empty are left out, and so are items that stay
            // without a title after falling back to the file name.
            if (!record || record->size < 1) continue;
            if (record->title.empty()) record->title = url.lastPathComponent();
            if (record->title.empty()) continue;
            size += record->size;
            files.push_back(record);
        }
        // A group that keeps no files is not offered, so the result numbers stay contiguous.
        if (files.empty()) continue;
        category->childrens = std::move(files);
        category->size = size;
        result.push_back(category);
    }
    return result;
}

// After a clean, removes deleted files and emptied applications, sums the deleted bytes, collects
// failures, and renumbers and resizes what remains.
UninstallScanService::SortResult UninstallScanService::sortCategory(const FeatureInformationPtr& featureInfo) {
    std::int64_t deleteSize = 0;
    FileSet failed;
    std::string errorText;
    for (const CategoryInformationPtr& category : featureInfo->categoryInfo) {
        // Only categories holding applications take part.
        if (!category->childrenCateogry) continue;
        std::vector<CategoryInformationPtr> apps = *category->childrenCateogry;
        std::vector<std::size_t> removedApps;
        for (std::size_t i = 0; i < apps.size(); ++i) {
            const CategoryInformationPtr& app = apps[i];
            std::vector<std::size_t> removed;
            for (std::size_t j = 0; j < app->childrens.size(); ++j) {
                const FileInformationPtr& file = app->childrens[j];
                // Deleted files are removed and their sizes summed into the deleted bytes. Files
                // still deleting or failed are collected, and their error texts are joined with
                // trailing commas.
                switch (static_cast<DeleteStatus>(file->deleteStatus.load())) {
                    case DeleteStatus::DeleteSuccess:
                        removed.push_back(j);
                        deleteSize += file->size;
                        break;
                    case DeleteStatus::Deleteing:
                    case DeleteStatus::DeleteError:
                        failed.insert(file);
                        errorText += file->deleteErrorDesc + ",";
                        break;
                    case DeleteStatus::None:
                        break;
                }
            }
            // When every file was deleted, the application itself is dropped. An application with
            // no files meets this too and is dropped.
            if (removed.size() == app->childrens.size()) {
                removedApps.push_back(i);
                continue;
            }
            // Indices are erased from the back, so the earlier ones stay valid. Example: file
            // sizes 10 (deleted) and 20 (untouched) leave one file, number 0, and an application
            // size of 20.
            for (auto at = removed.rbegin(); at != removed.rend(); ++at)
                app->childrens.erase(app->childrens.begin() + static_cast<std::ptrdiff_t>(*at));
            std::int64_t appSize = 0;
            for (std::size_t k = 0; k < app->childrens.size(); ++k) {
                app->childrens[k]->setFinderID(static_cast<std::int64_t>(k));
                app->childrens[k]->state = 0;
                appSize += app->childrens[k]->size;
            }
            app->size = appSize;
            app->state = 0;
        }
        for (auto at = removedApps.rbegin(); at != removedApps.rend(); ++at)
            apps.erase(apps.begin() + static_cast<std::ptrdiff_t>(*at));
        std::int64_t total = 0;
        for (std::size_t k = 0; k < apps.size(); ++k) {
            // Applications are renumbered only when the category carries no attached information;
            // sizes and states are reset either way.
            if (!category->attachInfomation.has_value()) apps[k]->setFinderID(static_cast<std::int64_t>(k));
            total += apps[k]->size;
            apps[k]->state = 0;
        }
        category->size = total;
        // The working copy replaces the category's list, and the sum of the kept applications'
        // sizes replaces its size.
        category->childrenCateogry = std::move(apps);
    }
    // Each failed file appears once; the fourth member is always empty.
    return {deleteSize, std::vector<FileInformationPtr>(failed.begin(), failed.end()), errorText, {}};
}

namespace {

// The clean engine regroups an uninstall clean through this engine.
[[maybe_unused]] const bool uninstallRegrouperRegistered = [] {
    // Runs at static initialization of this file, reading the current regroupers, replacing only
    // the uninstall one, and storing them back.
    CleanRegroupers regroupers = CleanRegroupers::get();
    regroupers.uninstall = [](const FeatureInformationPtr& featureInfo) {
        auto [deleteSize, failed, text, categories] = UninstallScanService::sortCategory(featureInfo);
        return RegroupResult{deleteSize, std::move(failed), std::move(text), std::move(categories)};
    };
    CleanRegroupers::set(std::move(regroupers));
    return true;
}();

}  // namespace

}  // namespace kelvra
