/*
 * Shreds the given paths: shred sorts them by lstat into non-folders and folders, and each half
 * reports once to a merge on the main queue, which then calls the caller's completion. Each
 * non-folder is handled on a global queue. When the current user owns it and may write its parent,
 * a regular file with data is overwritten by ShredFileService and then unlinked; anything else
 * waits in a shared Batch and goes to the privileged helper in one Shred event once the batch's
 * last path has settled. Folders are walked, their contents shredded as such a batch, and emptied
 * directories then removed bottom-up. The answer maps each path to a status and a text.
 */
#include "engine/clean/ShreadService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/dispatch/Dispatch.h"

namespace kelvra {

namespace fs = std::filesystem;

namespace {

constexpr int kSuccess = static_cast<int>(ShredStatus::Success);
constexpr int kShredFail = static_cast<int>(ShredStatus::ShredFail);
constexpr int kDeleteFail = static_cast<int>(ShredStatus::DeleteFail);
constexpr int kPrivilegeFail = static_cast<int>(ShredStatus::PrivilegeFail);
constexpr int kPrepare = static_cast<int>(ShredStatus::Prepare);

// An empty answer counts as success.
bool allSucceeded(const ShreadService::Answer& answer) {
    return std::all_of(answer.begin(), answer.end(),
                       [](const auto& entry) { return entry.second.first == kSuccess; });
}

// The current user may remove the item and owns it (checked on the item itself, never its target).
bool ownedAndRemovable(const std::string& path, const struct stat& info) {
    // Items owned by another account, root included, are left for the helper.
    if (info.st_uid != ::geteuid()) {
        return false;
    }
    const std::string parent = fs::path(path).parent_path().string();
    // Removing an entry changes its parent directory, so write and search permission there is what
    // unlink needs.
    return ::access(parent.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

struct ShreadService::Batch {
    explicit Batch(std::size_t total, Completion done) : total(total), done(std::move(done)) {}
    std::mutex mutex;
    Answer successTable;  // guarded by mutex: paths settled in this process
    Answer helperTable;   // guarded by mutex: paths waiting for the helper
    std::size_t total;
    Completion done;
    std::atomic<bool> finished{false};

    // exchange makes this run once: whichever caller comes first calls done, and later calls
    // return at once.
    void finish() {
        if (finished.exchange(true)) {
            return;
        }
        Answer answer;
        {
            std::lock_guard lock(mutex);
            answer = successTable;
            for (const auto& [path, entry] : helperTable) {
                answer[path] = entry;
            }
        }
        done(allSucceeded(answer), answer);
    }
};

void ShreadService::shred(const std::vector<platform::foundation::URL>& urls, Completion finish) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (const auto& url : urls) {
        const std::string path = url.path();
        // lstat, not stat: a link to a folder is sorted as a file and removed itself, never
        // followed.
        struct stat info {};
        if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
            continue;  // nothing there: left out of the answer
        }
        (S_ISDIR(info.st_mode) ? folders : files).push_back(path);
    }
    struct Merge {
        std::mutex mutex;
        int count = 0;
        bool flag = true;
        Answer answer;
    };
    // Both halves post to the main queue, so merge updates run one after another there; flags
    // combine by and, e.g. files true and folders false give false.
    auto merge = std::make_shared<Merge>();
    auto half = [merge, finish](bool flag, const Answer& answer) {
        platform::dispatch::mainQueue()->async([merge, finish, flag, answer] {
            merge->flag = merge->flag && flag;
            for (const auto& [path, entry] : answer) {
                merge->answer[path] = entry;
            }
            // Exactly two calls arrive, one from shredFiles and one from shredFolder, each made
            // even when its list is empty.
            if (++merge->count == 2) {
                finish(merge->flag, merge->answer);
            }
        });
    };
    shredFiles(files, half);
    shredFolder(folders, half);
}

void ShreadService::shredFiles(const std::vector<std::string>& paths, Completion resultProcess) {
    // An empty list answers at once, on the calling thread.
    if (paths.empty()) {
        resultProcess(true, {});
        return;
    }
    auto batch = std::make_shared<Batch>(paths.size(), std::move(resultProcess));
    for (const auto& path : paths) {
        platform::dispatch::globalQueue(platform::dispatch::QoS::Default)->async([this, path, batch] {
            shredOne(path, batch);
        });
    }
}

void ShreadService::shredOne(const std::string& path, const std::shared_ptr<Batch>& batch) {
    // kPrepare marks an item this process must not remove; it stays so only when lstat works but
    // the ownership or parent check fails.
    std::pair<int, std::string> outcome{kPrepare, ""};
    struct stat info {};
    // An item already gone or unreadable is settled here as DeleteFail with the errno text.
    if (::lstat(path.c_str(), &info) != 0) {
        outcome = {kDeleteFail, std::strerror(errno)};
    } else if (ownedAndRemovable(path, info)) {
        bool overwritten = true;
        // Links, empty files and other entries without data of their own are only removed.
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            ShredFileService passes(path);
            passes.setOneBufferLimit(oneBufferLimit_);
            const auto result = passes.shredFile();
            // A failed overwrite leaves the file in place as ShredFail instead of unlinking data
            // that was not overwritten.
            if (!ShredFileService::succeeded(result)) {
                outcome = {kShredFail, ShredFileService::message(result)};
                overwritten = false;
            }
        }
        if (overwritten) {
            outcome = ::unlink(path.c_str()) == 0
                          ? std::pair<int, std::string>{kSuccess, ""}
                          : std::pair<int, std::string>{kDeleteFail, std::strerror(errno)};
        }
    }
    bool last = false;
    bool needHelper = false;
    {
        std::lock_guard lock(batch->mutex);
        (outcome.first == kPrepare ? batch->helperTable : batch->successTable)[path] = outcome;
        // The insert and the count share one lock, so only the thread that files the last path
        // sees last as true.
        last = batch->successTable.size() + batch->helperTable.size() == batch->total;
        // Example: three paths, one owned by root; after the third is filed helperTable holds one
        // entry, so the batch goes to the helper, whereas with all three removed here finish runs
        // directly.
        needHelper = !batch->helperTable.empty();
    }
    if (!last) {
        return;
    }
    if (needHelper) {
        sendToHelper(batch);
    } else {
        batch->finish();
    }
}

HelperProxy ShreadService::helper() {
    {
        std::lock_guard lock(mutex_);
        // A null proxy stored below fails this check, so the next call asks PrivilegeHelper again.
        if (privilegeHelper_) {
            return privilegeHelper_;
        }
    }
    auto& client = PrivilegeHelper::shard();
    const std::string service = PrivilegeHelper::serviceName();
    // No bundle identifier and no test override: there is no helper, and sendToHelper settles the
    // batch as PrivilegeFail.
    if (service.empty() && !client.hasProxyOverride()) {
        return nullptr;
    }
    // Runs without mutex_ held; it may block while the administrator prompt is open.
    auto proxy = client.getHelperTool(service, PrivilegeHelper::kSystemDomain).first;
    std::lock_guard lock(mutex_);
    privilegeHelper_ = proxy;
    return proxy;
}

// Clears the cache only if it still holds this proxy, so a failure on an old connection does not
// discard a newer one.
void ShreadService::forgetHelper(const HelperProxy& proxy) {
    std::lock_guard lock(mutex_);
    if (privilegeHelper_ == proxy) {
        privilegeHelper_.reset();
    }
}

void ShreadService::sendToHelper(const std::shared_ptr<Batch>& batch) {
    const HelperProxy proxy = helper();
    // Gives every path waiting for the helper the same status.
    auto settleAll = [batch](int status) {
        std::lock_guard lock(batch->mutex);
        for (auto& [path, entry] : batch->helperTable) {
            entry = {status, ""};
        }
    };
    if (!proxy) {
        settleAll(kPrivilegeFail);
        batch->finish();
        return;
    }
    platform::ipc::Dictionary request = platform::ipc::Dictionary::object();
    {
        std::lock_guard lock(batch->mutex);
        for (const auto& [path, entry] : batch->helperTable) {
            // The helper receives only the paths, each mapped to an empty object.
            request[path] = platform::ipc::Dictionary::object();
        }
    }
    proxy->handleEvent(
        static_cast<int32_t>(platform::ipc::HelperHanldeEventID::Shred), request,
        [batch, settleAll](bool success, int32_t, const platform::ipc::Dictionary& results) {
            // An overall success settles every path without looking at per-path results.
            if (success) {
                settleAll(kSuccess);
            } else if (results.is_object()) {
                std::lock_guard lock(batch->mutex);
                for (const auto& [key, entry] : results.items()) {
                    if (!entry.is_object()) {
                        continue;
                    }
                    const auto status = entry.find(platform::ipc::keys::DeleteStatus);
                    const auto path = entry.find(platform::ipc::keys::Path);
                    if (status == entry.end() || !status->is_number() || path == entry.end() ||
                        !path->is_string()) {
                        continue;
                    }
                    const auto slot = batch->helperTable.find(path->get<std::string>());
                    if (slot == batch->helperTable.end()) {
                        continue;  // only paths this batch asked about
                    }
                    const auto desc = entry.find(platform::ipc::keys::DeleteDesc);
                    const std::string text =
                        desc != entry.end() && desc->is_string() ? desc->get<std::string>() : "";
                    const auto value = platform::ipc::readInt32(*status);
                    // kPathDone becomes Success, kPathShredFailed becomes ShredFail, and any other
                    // value DeleteFail, the last two with the helper's text.
                    if (value == platform::ipc::kPathDone) {
                        slot->second = {kSuccess, ""};
                    } else if (value == platform::ipc::kPathShredFailed) {
                        slot->second = {kShredFail, text};
                    } else {
                        slot->second = {kDeleteFail, text};
                    }
                }
            }
            batch->finish();
        },
        [this, batch, settleAll, proxy](const std::string&) {
            // No answer can come: the helper's paths were not shredded as far as we know.
            forgetHelper(proxy);
            settleAll(kPrivilegeFail);
            batch->finish();
        });
}

void ShreadService::shredFolder(const std::vector<std::string>& paths, Completion resultProcess) {
    struct Folder {
        std::string path;
        std::vector<std::string> entries;     // everything but folders
        std::vector<std::string> subfolders;  // in enumeration (pre-)order
    };
    std::vector<Folder> folders;
    for (const auto& path : paths) {
        Folder folder{path, {}, {}};
        std::error_code ec;
        // skip_permission_denied steps past unreadable subfolders; any other error ends this
        // folder's walk with what was gathered so far.
        for (auto it =
                 fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            // is_directory follows links, so a link to a folder also needs is_symlink false to
            // count as a subfolder; such links go to entries and are unlinked.
            if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
                folder.subfolders.push_back(it->path().string());
            } else {
                folder.entries.push_back(it->path().string());
            }
        }
        // Only folders with something inside go on to the steps below.
        if (!folder.entries.empty() || !folder.subfolders.empty()) {
            folders.push_back(std::move(folder));
        }
    }
    if (folders.empty()) {
        resultProcess(true, {});
        return;
    }
    struct State {
        std::mutex mutex;
        std::size_t done = 0;
        std::size_t total = 0;
        bool allSucceeded = true;
        Answer answer;
        Completion resultProcess;
    };
    auto state = std::make_shared<State>();
    state->total = folders.size();
    state->resultProcess = std::move(resultProcess);
    for (auto& folder : folders) {
        // The per-file answer is dropped; the folder's own entry records only whether all its
        // contents went and then its directories.
        auto finishFolder = [state, folder](bool flag, const Answer&) {
            // If any file failed, no directory is removed and the folder is reported as ShredFail.
            std::pair<int, std::string> outcome{kShredFail, ""};
            if (flag) {
                // Bottom-up, and only folders that are empty now: anything that appeared meanwhile stays.
                outcome = {kSuccess, ""};
                // Example: /a holding /a/b and /a/b/c gives subfolders [/a/b, /a/b/c]; reversed
                // plus the root gives /a/b/c, /a/b, /a, so each is empty when its turn comes.
                std::vector<std::string> order = folder.subfolders;
                std::reverse(order.begin(), order.end());
                order.push_back(folder.path);
                for (const auto& dir : order) {
                    // rmdir refuses a non-empty directory; every directory is still tried, and the
                    // first error's text is kept.
                    if (::rmdir(dir.c_str()) != 0 && outcome.first == kSuccess) {
                        outcome = {kDeleteFail, std::strerror(errno)};
                    }
                }
            }
            std::lock_guard lock(state->mutex);
            state->answer[folder.path] = outcome;
            state->allSucceeded = state->allSucceeded && outcome.first == kSuccess;
            // After the last folder, one answer keyed by the folder paths goes out.
            if (++state->done == state->total) {
                state->resultProcess(state->allSucceeded, state->answer);
            }
        };
        // A folder holding only subfolders has no entries, so finishFolder runs right here on this
        // thread.
        shredFiles(folder.entries, finishFolder);
    }
}

}  // namespace kelvra
