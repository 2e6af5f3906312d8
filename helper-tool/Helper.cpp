/*
 * Serves helper requests as root: deletes, shreds, moves and maintenance operations. Each path is
 * checked by a RootPolicy built for that request, acted on through PathGuard, and answered in a
 * result map keyed by path. deleteFile runs its loop under a TimeDown guard: the loop replies only
 * when flag.claimAnswer() agrees, and the time-out callback replies OverTime with whatever results
 * exist. The other operations reply once, synchronously. production() picks the machine's DNS
 * flush commands and names the unit files, tool file and policy folders.
 */
#include "helper-tool/Helper.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "helper-tool/CommandRunner.h"
#include "helper-tool/HelperInfo.h"
#include "helper-tool/PathGuard.h"
#include "helper-tool/TimeDown.h"
#include "platform/foundation/KnownLocations.h"

namespace helper {

using platform::ipc::HelperEventErrorID;
using platform::ipc::HelperHanldeEventID;
namespace keys = platform::ipc::keys;

namespace {

// Placed in DeleteDesc for a non-map value, or for a move entry without a string ToPath.
constexpr const char* kMalformedEntry = "Malformed request entry";

int32_t code(HelperEventErrorID id) {
    return static_cast<int32_t>(id);
}

// The request's value for a path comes back in the path's result entry; anything but a map is
// refused for that path.
bool entryFor(const Dictionary& value, Dictionary& entry) {
    // A map value is copied whole, so any extra keys in the request come back in that path's
    // result.
    if (!value.is_object()) {
        entry = Dictionary::object();
        entry[keys::DeleteStatus] = platform::ipc::kPathFailed;
        entry[keys::DeleteDesc] = kMalformedEntry;
        return false;
    }
    entry = value;
    return true;
}

// An empty list counts as failure, so an unconfigured operation never reports success. Each
// command must exit 0 and print nothing; the first that does not stops the rest.
bool runAll(const std::vector<std::vector<std::string>>& commands) {
    if (commands.empty()) {
        return false;
    }
    for (const auto& command : commands) {
        if (!CommandRunner::run(command).silentSuccess()) {
            return false;
        }
    }
    return true;
}

bool executable(const char* path) {
    return ::access(path, X_OK) == 0;
}

}  // namespace

// When no flush tool is executable, the resolvectl command is still set so the operation fails
// rather than doing nothing.
HelperOptions HelperOptions::production() {
    HelperOptions options;
    std::vector<std::string> flush;
    if (executable("/usr/bin/resolvectl")) {
        flush = {"/usr/bin/resolvectl", "flush-caches"};
    } else if (executable("/usr/sbin/nscd")) {
        flush = {"/usr/sbin/nscd", "-i", "hosts"};
    } else {
        flush = {"/usr/bin/resolvectl", "flush-caches"};  // missing: the operation fails, as it should
    }
    options.dnsFlushCommands = {flush};
    // Example: with both tools present, dnsFlushCommands is [resolvectl flush-caches, nscd -i
    // hosts] and cacheFlushCommand is resolvectl alone; with only nscd, both hold nscd alone.
    if (flush.front() == "/usr/bin/resolvectl" && executable("/usr/sbin/nscd")) {
        options.dnsFlushCommands.push_back({"/usr/sbin/nscd", "-i", "hosts"});
    }
    options.cacheFlushCommand = flush;
    options.jobFiles = {std::string("/etc/systemd/system/") + kHelperIdentifier + ".socket",
                        std::string("/etc/systemd/system/") + kHelperIdentifier + ".service"};
    options.toolFile = std::string("/usr/local/libexec/") + kHelperIdentifier;
    options.rootPolicy.extensionFolders =
        RootPolicy::extensionFolders(platform::foundation::KnownLocations::rootPrefix());
    options.rootPolicy.ownFiles = options.jobFiles;
    options.rootPolicy.ownFiles.push_back(options.toolFile);
    options.rootPolicy.ownFiles.push_back("/proc/self/exe");  // resolved by the policy to the program
    options.exitProcess = [] { ::_exit(0); };
    return options;
}

Helper::Helper(HelperOptions options) : options_(std::move(options)) {}

void Helper::getHelperVersion(platform::ipc::VersionReply reply, platform::ipc::RequestFailed) {
    reply(helperShortVersion());
}

void Helper::handleEvent(int32_t event, const Dictionary& eventDict, platform::ipc::HandleEventReply reply,
                         platform::ipc::RequestFailed failed) {
    // CloseHelper without exitProcess sends no reply; an unknown event gets only failed.
    switch (event) {
        case static_cast<int32_t>(HelperHanldeEventID::Delete):
            deleteFile(eventDict, reply);
            return;
        case static_cast<int32_t>(HelperHanldeEventID::Shred):
            shred(eventDict, reply);
            return;
        case static_cast<int32_t>(HelperHanldeEventID::Maintenance):
            maintenance(eventDict, reply, failed);
            return;
        case static_cast<int32_t>(HelperHanldeEventID::CloseHelper):
            if (options_.exitProcess) {
                options_.exitProcess();
            }
            return;
        default:
            failed("unknown event");
    }
}

void Helper::deleteFile(const Dictionary& dict, const platform::ipc::HandleEventReply& reply,
                        bool extensionRemoval) {
    const RootPolicy policy(options_.rootPolicy);
    // The time-out callback reads results while the loop may still be writing them, so every
    // access takes this mutex.
    std::mutex resultsMutex;
    Dictionary results = Dictionary::object();  // guarded by resultsMutex
    TimeDown guard(options_.deleteTick);
    guard.run(
        options_.deleteLimit,
        [&](TimeDown::Flag& flag) {
            bool allSucceeded = true;
            for (const auto& [path, value] : dict.items()) {
                // Once the flag is raised, the loop stops and sends nothing; the time-out reply
                // answers instead.
                if (flag.raised()) {
                    return;
                }
                if (options_.willRemovePath) {
                    options_.willRemovePath(path);
                }
                Dictionary entry;
                if (entryFor(value, entry)) {
                    std::string error;
                    const auto refused =
                        extensionRemoval ? policy.extensionRemovalRefusal(path) : policy.refusal(path);
                    if (refused) {
                        entry[keys::DeleteStatus] = platform::ipc::kPathFailed;
                        entry[keys::DeleteDesc] = *refused;
                    } else if (PathGuard::removeItem(path, error)) {
                        entry[keys::DeleteStatus] = platform::ipc::kPathDone;
                    } else {
                        entry[keys::DeleteStatus] = platform::ipc::kPathFailed;
                        entry[keys::DeleteDesc] = error;
                    }
                }
                // A non-map value already holds kPathFailed here, so it makes the whole request
                // fail.
                allSucceeded = allSucceeded && entry[keys::DeleteStatus] == platform::ipc::kPathDone;
                std::lock_guard lock(resultsMutex);
                results[path] = std::move(entry);
            }
            std::unique_lock lock(resultsMutex);
            // When claimAnswer refuses, the loop sends nothing, so the request gets only one
            // reply.
            if (flag.claimAnswer()) {
                // The snapshot is taken under the lock and the reply is sent after unlocking, so
                // reply never runs while the mutex is held.
                const Dictionary snapshot = results;
                lock.unlock();
                reply(
                    allSucceeded,
                    allSucceeded ? code(HelperEventErrorID::Success) : code(HelperEventErrorID::DeleteError),
                    snapshot);
            }
        },
        [&](bool, const std::string&) {
            std::unique_lock lock(resultsMutex);
            const Dictionary snapshot = results;
            lock.unlock();
            // Always a failure with OverTime, carrying the paths finished so far; the rest are
            // absent from the map.
            reply(false, code(HelperEventErrorID::OverTime), snapshot);
        });
}

// Statuses in order: a policy refusal gives kPathShredFailed; shredding and removing gives
// kPathDone; failed passes give kPathShredFailed with their message; good passes whose removal
// failed give kPathFailed with removeError. There is no time limit, unlike deleteFile.
void Helper::shred(const Dictionary& dict, const platform::ipc::HandleEventReply& reply) {
    const RootPolicy policy(options_.rootPolicy);
    Dictionary results = Dictionary::object();
    bool allSucceeded = true;
    for (const auto& [path, value] : dict.items()) {
        Dictionary entry;
        if (entryFor(value, entry)) {
            kelvra::ShredFileService::Result passes;
            std::string removeError;
            if (const auto refused = policy.refusal(path)) {
                entry[keys::DeleteStatus] = platform::ipc::kPathShredFailed;
                entry[keys::DeleteDesc] = *refused;
            } else if (PathGuard::shredItem(path, options_.shredOneBufferLimit, passes, removeError)) {
                entry[keys::DeleteStatus] = platform::ipc::kPathDone;
            } else if (!kelvra::ShredFileService::succeeded(passes)) {
                entry[keys::DeleteStatus] = platform::ipc::kPathShredFailed;
                entry[keys::DeleteDesc] = kelvra::ShredFileService::message(passes);
            } else {
                entry[keys::DeleteStatus] = platform::ipc::kPathFailed;
                entry[keys::DeleteDesc] = removeError;
            }
        }
        // Unlike deleteFile, shred and move also put the path inside each entry.
        entry[keys::Path] = path;
        allSucceeded = allSucceeded && entry[keys::DeleteStatus] == platform::ipc::kPathDone;
        results[path] = std::move(entry);
    }
    reply(allSucceeded,
          allSucceeded ? code(HelperEventErrorID::Success) : code(HelperEventErrorID::ShreadFail), results);
}

void Helper::move(const Dictionary& dict, const platform::ipc::HandleEventReply& reply) {
    const RootPolicy policy(options_.rootPolicy);
    Dictionary results = Dictionary::object();
    bool allSucceeded = true;
    for (const auto& [path, value] : dict.items()) {
        Dictionary entry;
        if (entryFor(value, entry)) {
            const auto to = entry.find(keys::ToPath);
            std::string error;
            // The target comes from the entry itself, so a missing or non-string ToPath fails only
            // that path.
            if (to == entry.end() || !to->is_string()) {
                entry[keys::DeleteStatus] = platform::ipc::kPathFailed;
                entry[keys::DeleteDesc] = kMalformedEntry;
            } else if (const auto refused = policy.moveRefusal(path, to->get<std::string>())) {
                entry[keys::DeleteStatus] = platform::ipc::kPathFailed;
                entry[keys::DeleteDesc] = *refused;
            } else if (PathGuard::moveItem(path, to->get<std::string>(), true, error)) {
                entry[keys::DeleteStatus] = platform::ipc::kPathDone;
            } else {
                entry[keys::DeleteStatus] = platform::ipc::kPathFailed;
                entry[keys::DeleteDesc] = error;
            }
        }
        entry[keys::Path] = path;
        allSucceeded = allSucceeded && entry[keys::DeleteStatus] == platform::ipc::kPathDone;
        results[path] = std::move(entry);
    }
    reply(allSucceeded, allSucceeded ? code(HelperEventErrorID::Success) : code(HelperEventErrorID::MoveFail),
          results);
}

void Helper::maintenance(const Dictionary& dict, const platform::ipc::HandleEventReply& reply,
                         const platform::ipc::RequestFailed& failed) {
    const auto found = dict.find(keys::OperationValue);
    // A missing key, or readInt32 giving no value, becomes 0 and reaches the default branch.
    const auto operation = found == dict.end() ? std::nullopt : platform::ipc::readInt32(*found);
    // OperationValue is removed so operations 3 and 4 do not treat it as a path.
    Dictionary rest = dict;
    rest.erase(keys::OperationValue);
    switch (operation.value_or(0)) {
        case 1: {
            const bool ok = runAll(options_.dnsFlushCommands);
            reply(ok, ok ? code(HelperEventErrorID::Success) : platform::ipc::kDnsFlushFailedCode,
                  Dictionary::object());
            return;
        }
        case 2: {
            // An empty cacheFlushCommand fails without running anything.
            const bool ok = !options_.cacheFlushCommand.empty() && runAll({options_.cacheFlushCommand});
            reply(ok, ok ? code(HelperEventErrorID::Success) : platform::ipc::kCacheFlushFailedCode,
                  Dictionary::object());
            return;
        }
        case 3:
            // true makes each path go through extensionRemovalRefusal instead of refusal, under
            // the same time limit.
            deleteFile(rest, reply, true);
            return;
        case 4:
            move(rest, reply);
            return;
        default:
            failed("unknown maintenance operation");
    }
}

// Removes every unit file and then the tool, going on past failures; the reply carries only the
// first error and succeeds only when every removal did.
void Helper::uninstall(platform::ipc::UninstallReply reply, platform::ipc::RequestFailed) {
    std::string firstFailure;
    for (const auto& file : options_.jobFiles) {
        std::string error;
        if (!PathGuard::removeItem(file, error) && firstFailure.empty()) {
            firstFailure = error;
        }
    }
    std::string error;
    if (!PathGuard::removeItem(options_.toolFile, error) && firstFailure.empty()) {
        firstFailure = error;
    }
    reply(firstFailure.empty(), firstFailure);
}

}  // namespace helper
