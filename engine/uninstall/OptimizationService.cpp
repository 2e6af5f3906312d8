/*
 * Carries out the optimisation tasks: it builds the scan's five categories, runs each task and
 * switches the user's background services on or off. Memory freeing and the login-item switch do
 * their work on global queues and report on the main queue or a serial queue. DNS and Spotlight
 * each go as one maintenance request to the privileged helper. The workspace hooks and the reset
 * tool's path sit in process-wide Replaceable holders, created once and never deleted, so tests
 * can swap them between calls. Mail speed-up and the permission lookups run synchronously on the
 * caller's thread.
 */
#include "engine/uninstall/OptimizationService.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/core/SqliteTool.h"
#include "engine/uninstall/AppMetadata.h"
#include "engine/uninstall/FreeUpRamService.h"
#include "engine/uninstall/LoginItemsAndLauchAgentsService.h"
#include "engine/uninstall/MaintenanceCall.h"
#include "engine/uninstall/UninstallSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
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
using platform::foundation::RunningApplications;
using platform::foundation::URL;

namespace {

// Created on first use, with the three hooks filled from RunningApplications. The heap object is
// never deleted, so it stays usable while other statics are destroyed.
uninstall::Replaceable<OptimizationService::Workspace>& workspaceStorage() {
    static auto* workspace = new uninstall::Replaceable<OptimizationService::Workspace>([] {
        return OptimizationService::Workspace{&RunningApplications::list, &RunningApplications::terminate,
                                              &RunningApplications::open};
    });
    return *workspace;
}

uninstall::Replaceable<std::string>& tccutil() {
    // The reset tool's path is this absolute location until setTccutilPath replaces it.
    static auto* path = new uninstall::Replaceable<std::string>([] { return std::string("/usr/bin/tccutil"); });
    return *path;
}

std::string bundleIdentifierOrStandIn() {
    const std::string identifier = platform::foundation::Bundle::main().bundleIdentifier();
    // An empty bundle identifier falls back to a fixed one, so supportFolder never ends in a bare
    // "Application Support/".
    return identifier.empty() ? "com.cleanpurgeable" : identifier;
}

// Lists only a folder's own entries and leaves out hidden names and package contents. Used for
// Mail stores, their MailData folders and the backup folder.
constexpr auto kChildrenOnly =
    EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden | EnumerationOptions::SkipPackageContents;

std::vector<std::string> visibleChildren(const std::string& folder) {
    std::vector<std::string> children;
    DirectoryEnumerator enumerator(folder, kChildrenOnly);
    while (const auto* entry = enumerator.next()) children.push_back(entry->path);
    return children;
}

// Wraps uninstall::lastComponent so callers get a std::string they can put in sets and
// concatenate.
std::string lastComponent(const std::string& path) { return std::string(uninstall::lastComponent(path)); }

// Whether any process holds one of `paths` open (its descriptors as /proc shows them).
bool heldOpen(const std::set<std::string>& paths) {
    DirectoryEnumerator processes("/proc", EnumerationOptions::DirectChildrenOnly);
    while (const auto* process = processes.next()) {
        // Only all-digit names under /proc are processes, so entries such as "self" are skipped.
        if (process->name.find_first_not_of("0123456789") != std::string::npos) continue;
        DirectoryEnumerator descriptors(process->path + "/fd", EnumerationOptions::DirectChildrenOnly);
        while (const auto* descriptor = descriptors.next()) {
            char target[PATH_MAX];
            // readlink does not terminate the buffer, so the target is built from the returned
            // length, with one byte kept spare. A failed read returns -1 and matches nothing.
            const ssize_t length = ::readlink(descriptor->path.c_str(), target, sizeof target - 1);
            // Exact string comparison with the enumerated paths; the first match ends the whole
            // scan.
            if (length > 0 && paths.count(std::string(target, static_cast<std::size_t>(length))) > 0) return true;
        }
    }
    return false;
}

std::string errorText(int error) { return std::strerror(error); }

bool exitedZero(const platform::foundation::ProcessResult& result) { return result.succeeded(); }

// The user's copy of an autostart entry with the switch lines set; a system entry is copied first.
bool setAutostart(const std::string& label, bool on) {
    const std::string userFolder = KnownLocations::preferences() + "/autostart";
    const std::string userPath = userFolder + "/" + label;
    std::string text;
    struct stat info {};
    // An existing user copy is edited only if lstat shows a regular file, so a symlink is refused.
    // Otherwise the text comes from the first Autostart service with this label and an entry path.
    if (::lstat(userPath.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || !platform::foundation::readWholeFile(userPath, text)) return false;
    } else {
        bool found = false;
        for (const auto& service : LoginItemsAndLauchAgentsService::userServices()) {
            if (service.source == LoginItemsAndLauchAgentsService::Service::Source::Autostart &&
                service.label == label && !service.entryPath.empty()) {
                found = platform::foundation::readWholeFile(service.entryPath, text);
                break;
            }
        }
        if (!found) return false;
        std::error_code error;
        // The error is not checked here; the atomic write below decides the result.
        std::filesystem::create_directories(userFolder, error);
    }
    const std::string group = DesktopEntry::kMainGroup;
    // Hidden is always written, inverted: switching on writes "false" and switching off writes
    // "true".
    text = DesktopEntry::withValue(text, group, "Hidden", on ? "false" : "true");
    // The GNOME switch is rewritten only when parsing finds that key, so entries without it get no
    // new line.
    if (DesktopEntry::parse(text).value("X-GNOME-Autostart-enabled"))
        text = DesktopEntry::withValue(text, group, "X-GNOME-Autostart-enabled", on ? "true" : "false");
    return platform::foundation::writeFileAtomically(userPath, text);
}

// Switches one service; true when it took effect.
bool switchService(const std::string& label, bool on) {
    // A label longer than ".desktop" that ends with it is an autostart file; anything else goes to
    // systemctl --user enable/disable, which succeeds only on exit status 0. E.g. "foo.desktop"
    // edits the file, while "foo.service" runs systemctl.
    if (label.size() > 8 && label.compare(label.size() - 8, 8, ".desktop") == 0) return setAutostart(label, on);
    return exitedZero(platform::foundation::ProcessRunner::run(
        LoginItemsAndLauchAgentsService::systemctlPath(), {"--user", on ? "enable" : "disable", label}));
}

// Sends the operation number under OperationValue and maps each outcome to a text. A failed reply
// carries its code, e.g. code 7 gives "error code:7". A null finish still sends the request but
// drops the answer.
void sendMaintenance(OptimizationService::OptimizationID operation, OptimizationService::TextFinish finish) {
    platform::ipc::Dictionary eventDict = platform::ipc::Dictionary::object();
    eventDict[platform::ipc::keys::OperationValue] = static_cast<int>(operation);
    MaintenanceCall::send(eventDict, [finish = std::move(finish)](const MaintenanceCall::Answer& answer) {
        if (!finish) return;
        switch (answer.outcome) {
            case MaintenanceCall::Outcome::NoHelper: finish(false, "Privilege Install Fail!"); return;
            case MaintenanceCall::Outcome::Lost: finish(false, "error code:4"); return;
            case MaintenanceCall::Outcome::TimedOut: finish(false, "error code:2"); return;
            case MaintenanceCall::Outcome::Replied:
                finish(answer.success, answer.success ? "" : "error code:" + std::to_string(answer.code));
                return;
        }
    });
}

}  // namespace

// Process-wide instance, created on first call and never destroyed; the constructor is private, so
// this is the only way in.
OptimizationService& OptimizationService::shard() {
    static auto* instance = new OptimizationService();
    return *instance;
}

std::optional<OptimizationService::OptimizationID> OptimizationService::optimizationIDFromRaw(int raw) {
    // Accepts only 1 through 4, the enum's values: 3 gives Clean, while 0 or 5 give nullopt.
    if (raw < 1 || raw > 4) return std::nullopt;
    return static_cast<OptimizationID>(raw);
}

OptimizationService::Workspace OptimizationService::workspace() {
    return workspaceStorage().get();
}

void OptimizationService::setWorkspace(Workspace workspace) {
    workspaceStorage().set(std::move(workspace));
}

std::string OptimizationService::tccutilPath() {
    return tccutil().get();
}

void OptimizationService::setTccutilPath(std::string path) {
    tccutil().set(std::move(path));
}

std::string OptimizationService::supportFolder() {
    return KnownLocations::resolve("~/Library/Application Support/" + bundleIdentifierOrStandIn());
}

std::string OptimizationService::mailRoot() {
    return KnownLocations::resolve("/Users/" + KnownLocations::loginName() + "/Library/Mail");
}

std::string OptimizationService::mailBackupFolder() { return supportFolder() + "/SpeeUp"; }

std::string OptimizationService::userPermissionDatabase() {
    return KnownLocations::resolve("/Users/" + KnownLocations::loginName() +
                                   "/Library/Application Support/com.apple.TCC/TCC.db");
}

std::string OptimizationService::systemPermissionDatabase() {
    // The system database goes through rootPrefixed, so a fixture root applies; the user paths
    // above go through resolve.
    return KnownLocations::rootPrefixed("/Library/Application Support/com.apple.TCC/TCC.db");
}

void OptimizationService::scanOptimization(const FeatureInformationPtr& featureInfo, const std::string& version,
                                           const std::map<OptimizationSting, std::string>& cateDesc,
                                           SuperScanService::ProgressCallback /*progress*/,
                                           SuperScanService::ShowPercentCallback showPercent,
                                           SuperScanService::SingleDoneCallback /*singleDone*/,
                                           std::function<void(const FeatureInformationPtr&, std::int64_t)> done,
                                           const std::shared_ptr<threadloom::SerialGCDService>& /*dispatch*/) {
    // For a version that is not pro, the call returns at once: no categories, no percent and no
    // done.
    if (!SuperScanService::isProVersion(version)) return;
    // Old categories are dropped first, so a repeated scan does not append duplicates.
    featureInfo->categoryInfo.clear();
    featureInfo->categoryInfo.shrink_to_fit();
    if (showPercent) showPercent(0.3f);
    // Each category's index is the count already present, so the four pushes below get 0 to 3. A
    // key missing from cateDesc gives an empty description.
    const auto make = [&](const char* title, OptimizationSting key, CategoryInfomationKind kind) {
        const auto description = cateDesc.find(key);
        return std::make_shared<CategoryInformation>(
            1, static_cast<std::int64_t>(featureInfo->categoryInfo.size()), title, "", 0,
            description == cateDesc.end() ? std::string() : description->second, static_cast<std::int64_t>(kind),
            std::vector<URL>{}, std::vector<FileInformationPtr>{}, featureInfo, std::any(), 0, false);
    };
    featureInfo->categoryInfo.push_back(make("Free Up RAM", OptimizationSting::FreeUpRAM, CategoryInfomationKind::FreeUpRAM));
    featureInfo->categoryInfo.push_back(make("Free Up Purgeable Space", OptimizationSting::FreeUpPurgeable,
                                             CategoryInfomationKind::FreeUpPurgeableSpace));
    featureInfo->categoryInfo.push_back(
        make("Speed Up Mail", OptimizationSting::SpeedUpMail, CategoryInfomationKind::SpeedUpMail));
    featureInfo->categoryInfo.push_back(
        make("Clean DNS Cache", OptimizationSting::CleanDNS, CategoryInfomationKind::CleanDNS));
    if (showPercent) showPercent(0.7f);
    // Built now with index 4, but appended only after its services are listed, so it lands last.
    auto loginItem = make("Login Item", OptimizationSting::LoginItem, CategoryInfomationKind::LoginItem);
    shard().scanLoginItem(loginItem, [featureInfo, loginItem, showPercent, done] {
        // Hops to the main queue, so 1.0, the append and done all happen there whatever queue the
        // listing finishes on; done receives 0.
        platform::dispatch::mainQueue()->async([featureInfo, loginItem, showPercent, done] {
            if (showPercent) showPercent(1.0f);
            featureInfo->categoryInfo.push_back(loginItem);
            if (done) done(featureInfo, 0);
        });
    });
}

void OptimizationService::cleanPurgeable(PurgeableFinish finish) {
    // Posted asynchronously, so finish never runs inside this call.
    platform::dispatch::globalQueue()->async([finish = std::move(finish)] {
        if (finish) finish(false, std::string("Operation not supported"));
    });
}

void OptimizationService::freeUpRam(RamFinish finish) {
    // Every report, the early exit included, posts to the main queue, so finish never runs on the
    // calling thread.
    const auto report = [finish](bool success, float freed) {
        platform::dispatch::mainQueue()->async([finish, success, freed] {
            if (finish) finish(success, freed, std::string());
        });
    };
    // The reference file is the emoji font under the root prefix if it is a regular file, else the
    // bundle's framework library. If neither is found, the result is (false, 0).
    const std::string font = KnownLocations::rootPrefixed("/System/Library/Fonts/Apple Color Emoji.ttc");
    struct stat info {};
    const bool fontVariant = ::stat(font.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    std::string reference = font;
    if (!fontVariant) {
        reference = platform::foundation::Bundle::main().frameworksDirectory() + "/libKelvraFramework.so";
        if (::stat(reference.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return report(false, 0);
    }
    // Clamped to INT32_MAX because the size is passed as 32 bits, e.g. a 3 GiB file passes
    // 2147483647.
    const auto size = static_cast<std::int32_t>(std::min<std::int64_t>(info.st_size, INT32_MAX));
    platform::dispatch::globalQueue()->async([report, reference, size, fontVariant] {
        FreeUpRamService service;
        const float before = service.getMemory();
        if (fontVariant) ::syslog(LOG_INFO, "Start1");
        const bool success = service.freeUpRam(URL::fileURL(reference, false), size);
        if (fontVariant) ::syslog(LOG_INFO, "Start2");
        // Freed is memory before minus after, so it comes out negative if usage rose in the
        // meantime.
        report(success, before - service.getMemory());
    });
}

void OptimizationService::cleanDNS(TextFinish finish) { sendMaintenance(OptimizationID::CleanDNS, std::move(finish)); }

void OptimizationService::rebuildSpotlight(TextFinish finish) {
    sendMaintenance(OptimizationID::RebuildSpotlight, std::move(finish));
}

std::pair<bool, std::string> OptimizationService::speedUpMail() {
    std::set<std::string> indexFiles;
    // Collects the files whose names begin with "Envelope" in each store's MailData folder; the
    // set drops duplicates and keeps them ordered.
    for (const std::string& store : visibleChildren(mailRoot())) {
        for (const std::string& file : visibleChildren(store + "/MailData"))
            if (lastComponent(file).rfind("Envelope", 0) == 0) indexFiles.insert(file);
    }
    if (indexFiles.empty()) return {false, "Empty"};
    // Every check comes before the first move: a database moved while open, or parted from its
    // journal, is corrupted.
    const std::string failPrefix = "Create Directory Fail:";
    std::set<std::string> names;
    for (const std::string& file : indexFiles) {
        // Two index files with the same name in different stores would collide in the flat backup
        // folder, so the call stops with EEXIST text before anything moves.
        if (!names.insert(lastComponent(file)).second) return {false, failPrefix + errorText(EEXIST)};
    }
    if (heldOpen(indexFiles)) return {false, failPrefix + errorText(EBUSY)};
    const std::string backup = mailBackupFolder();
    struct stat info {};
    // lstat makes a symlink at the backup path count as not a directory. mkdir creates only the
    // last level, so a missing supportFolder fails with ENOENT text.
    if (::lstat(backup.c_str(), &info) != 0) {
        if (::mkdir(backup.c_str(), 0777) != 0) return {false, failPrefix + errorText(errno)};
    } else if (!S_ISDIR(info.st_mode)) {
        return {false, failPrefix + errorText(ENOTDIR)};
    }
    // Earlier backup contents are removed, so the moves below do not meet existing names.
    for (const std::string& entry : visibleChildren(backup)) {
        std::error_code error;
        std::filesystem::remove_all(entry, error);
        if (error) return {false, "Delete Cache File Fail:" + error.message()};
    }
    for (const std::string& file : indexFiles) {
        const std::string target = backup + "/" + lastComponent(file);
        // RENAME_NOREPLACE makes an existing target fail instead of being overwritten, and rename
        // across filesystems fails with EXDEV. A failure partway leaves the earlier files already
        // moved.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
            return {false, failPrefix + errorText(errno)};
    }
    return {true, ""};
}

void OptimizationService::scanLoginItem(const CategoryInformationPtr& cates, std::function<void()> finishFunc) {
    // Each application URL becomes a record indexed by its position. Each of its services becomes
    // a child whose attachInformation holds the service's word and whose parent is the application
    // record; updateLoginItem reads both.
    LoginItemsAndLauchAgentsService::getAllAssociationApp(
        [cates, finishFunc = std::move(finishFunc)](LoginItemsAndLauchAgentsService::Grouping grouping) {
            // One timestamp is shared by every record of this listing.
            const auto now = std::chrono::system_clock::now();
            constexpr auto kMaintenance = static_cast<std::int64_t>(FilesKind::Maintenance);
            for (const auto& [url, services] : grouping) {
                auto app = std::make_shared<FileInformation>(
                    0, static_cast<std::int64_t>(cates->childrens.size()), cates->finderID(), url.lastPathComponent(),
                    "", 0, now, url, "", false, true, std::any(), std::vector<FileInformationPtr>{}, nullptr,
                    kMaintenance, 0, nullptr);
                for (const auto& [label, word] : services) {
                    app->childrens.push_back(std::make_shared<FileInformation>(
                        0, static_cast<std::int64_t>(app->childrens.size()), app->finderID(), label, "", 0, now,
                        URL::fileURL("", false), "", false, true, std::any(word), std::vector<FileInformationPtr>{},
                        nullptr, kMaintenance, 0, app));
                }
                cates->childrens.push_back(app);
            }
            if (finishFunc) finishFunc();
        });
}

void OptimizationService::updateLoginItem(const FileInformationPtr& item, std::function<void()> finish) {
    // Items without a string word, such as application records, are left alone, and finish runs at
    // once.
    const auto* word = std::any_cast<std::string>(&item->attachInformation);
    if (word == nullptr) {
        if (finish) finish();
        return;
    }
    const std::string label = item->title;
    const Workspace apps = workspace();
    // A word containing "Close" means the service is off: the owning application is opened first,
    // then the service is enabled. The word becomes "Start" only on success.
    if (word->find("Close") != std::string::npos) {
        if (const auto owner = item->parentFileInfo.lock(); owner && apps.open) apps.open(owner->url.path());
        if (switchService(label, true)) item->attachInformation = std::string("Start");
        if (finish) finish();
        return;
    }
    // Without a running hook the list is empty, and the service is disabled directly.
    const auto running = apps.running ? apps.running() : std::vector<RunningApplications::Application>{};
    const auto disable = [item, label, finish] {
        if (switchService(label, false)) item->attachInformation = std::string("Close");
        if (finish) finish();
    };
    if (running.empty()) return disable();
    // Shared by all the per-application tasks. The counter changes only on its serial queue, so
    // whichever task brings it to total runs disable.
    struct SwitchOff {
        std::size_t counted = 0;  // touched only on `queue`
        std::shared_ptr<threadloom::SerialGCDService> queue =
            std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    };
    auto state = std::make_shared<SwitchOff>();
    const std::size_t total = running.size();
    for (const auto& application : running) {
        platform::dispatch::globalQueue()->async([state, total, application, label, apps, disable] {
            const auto info = AppMetadata::shared()->info(application.bundlePath);
            // An application is terminated when its identifier and the label contain one another,
            // e.g. identifier org.example.Foo with label org.example.Foo.desktop. Empty
            // identifiers are skipped, since an empty string would match every label.
            if (info && info->identifier && !info->identifier->empty() &&
                (info->identifier->find(label) != std::string::npos ||
                 label.find(*info->identifier) != std::string::npos) &&
                apps.terminate)
                apps.terminate(application);
            uninstall::runGuardedOnce(*state->queue, [state, total, disable] {
                if (++state->counted == total) disable();
            });
        });
    }
}

std::map<std::string, std::set<std::string>> OptimizationService::singleApplicationPermission(
    const std::string& bundleID) {
    const auto lower = [](std::string text) {
        // Passed through unsigned char so bytes above 127 stay valid for tolower.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    std::map<std::string, std::set<std::string>> clients;
    SqliteTool tool;
    // The user database is read first, then the system one; a database that fails to open is
    // skipped. The query runs once as a check and again to read the rows.
    for (const std::string& database : {userPermissionDatabase(), systemPermissionDatabase()}) {
        if (!tool.openDB(database, SqliteTool::OpenMode::readOnly)) continue;
        if (tool.executionSQL("select * from access;").first) {
            for (const SqliteRow& row : tool.queryDBData("select * from access;")) {
                const auto client = row.find("client");
                const auto service = row.find("service");
                // A missing column becomes an empty string. Clients from both databases merge into
                // one set per lowercased identifier.
                clients[lower(client == row.end() ? "" : client->second)].insert(
                    service == row.end() ? "" : service->second);
            }
        }
        tool.closeDB(database, true);
    }
    std::map<std::string, std::set<std::string>> result;
    // The result has at most one entry, under the lowercased identifier, e.g. "Com.Foo" finds rows
    // for "com.foo".
    if (const auto found = clients.find(lower(bundleID)); found != clients.end()) result.insert(*found);
    return result;
}

bool OptimizationService::cleanSinglePermission(PrivacyScanService::AppPermissionsName permisssionName,
                                                const std::string& bundleID) {
    // Runs the tool as: reset, the category name, the bundle identifier.
    const auto result = platform::foundation::ProcessRunner::run(
        tccutilPath(), {"reset", PrivacyScanService::getCateogoryName(permisssionName), bundleID});
    if (!exitedZero(result)) return false;
    std::string output = result.standardOutput;
    // The output is lowercased, so "TRUE" or "Success" count as well.
    std::transform(output.begin(), output.end(), output.begin(), [](unsigned char c) { return std::tolower(c); });
    return output.find("true") != std::string::npos || output.find("success") != std::string::npos;
}

}  // namespace kelvra
