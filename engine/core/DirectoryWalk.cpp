/*
 * Walks the files and folders under chosen roots and turns each entry into a FileInformation
 * record, plus totals for each root. getListFromUrls starts one walk per root on the global queue.
 * Each getListFromUrl enumerates its root, sizes folders through a FolderSizes cache, judges
 * deletability with a DeletableCheck, and streams progress to the main queue through
 * ProgressBatch. Finished roots go to submitMerge, which folds them into one MergeState on the
 * caller's serial queue and calls done once every root has arrived. The remaining helpers size,
 * describe or regex-match single items.
 */
#include "engine/core/DirectoryWalk.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <atomic>
#include <utility>

#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/core/RecordArena.h"
#include "engine/core/SuperScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileAttributes.h"
#include "threading/JThreadSafety.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::FileAttributes;
using platform::foundation::FileStatus;
using platform::foundation::FileType;
using platform::foundation::URL;

namespace {

// These hold the delay between guarded-merge retries and the attempt limit. They are atomics
// because setMergeRetryForTesting may change them while walks run.
std::atomic<std::int64_t> gMergeRetryDelayMs{500};
std::atomic<int> gMergeAttempts{20};

bool isSuspended(std::int64_t finderID) { return SuperScanService::isSuspended(finderID); }

// A package is checked first and wins when the item is also marked as a directory. With neither
// flag set or read, the item counts as a file.
std::int64_t kindOf(const URLResourceValues& values) {
    if (values.isPackage.value_or(false)) return static_cast<std::int64_t>(FilesKind::Package);
    if (values.isDirectory.value_or(false)) return static_cast<std::int64_t>(FilesKind::Folder);
    return static_cast<std::int64_t>(FilesKind::File);
}

// Sum of the regular files below `path`; links are listed, never followed, and add nothing.
std::int64_t measureTree(const std::string& path, const std::function<bool()>& stopped) {
    DirectoryEnumerator enumerator(path);
    std::int64_t total = 0;
    while (const auto* entry = enumerator.next()) {
        // A stop request makes the whole measurement 0 rather than a partial sum.
        if (stopped && stopped()) return 0;
        if (entry->status.type == FileType::Regular) total += entry->status.size;
    }
    return total;
}

// Measures `path` and remembers the size of every folder below it, so that a walk which keeps
// nested folders lists each subtree once instead of once per level. Sizes stay valid for one walk.
class FolderSizes {
public:
    // A folder measured before returns its cached size at once. Otherwise a stack holds the
    // folders still open, each with its level and running sum, relying on each folder's entries
    // following it at deeper levels.
    std::int64_t measure(const std::string& path) {
        if (const auto found = sizes_.find(path); found != sizes_.end()) return found->second;
        DirectoryEnumerator enumerator(path);
        struct Open {
            std::string path;
            int level;
            std::int64_t sum;
        };
        std::vector<Open> open;
        std::int64_t total = 0;
        // Closes every open folder at this level or deeper: its sum is stored and added to the
        // enclosing folder. Example: a folder holding files of 10 and 5 bytes collects 15 and is
        // closed when an entry at its own level, or the end, arrives.
        const auto closeFrom = [&](int level) {
            while (!open.empty() && open.back().level >= level) {
                const Open done = std::move(open.back());
                open.pop_back();
                sizes_[done.path] = done.sum;
                if (!open.empty()) open.back().sum += done.sum;
            }
        };
        while (const auto* entry = enumerator.next()) {
            closeFrom(entry->level);
            std::int64_t size = 0;
            if (entry->status.type == FileType::Regular) {
                size = entry->status.size;
            } else if (entry->status.type == FileType::Directory) {
                // A folder already measured, for example under an earlier root, contributes its
                // stored size and is not listed again.
                if (const auto known = sizes_.find(entry->path); known != sizes_.end()) {
                    size = known->second;
                    enumerator.skipDescendants();
                } else {
                    // The folder itself adds nothing. The files under it add to both total and its
                    // sum, and the sum passes upward when it closes.
                    open.push_back({entry->path, entry->level, 0});
                    continue;
                }
            }
            // Links and other non-regular entries add 0, but they still close the finished folders
            // above them.
            total += size;
            if (!open.empty()) open.back().sum += size;
        }
        closeFrom(0);
        sizes_[path] = total;
        return total;
    }

private:
    std::unordered_map<std::string, std::int64_t> sizes_;
};

// The deletability rule, asking each folder once for the items listed in it.
class DeletableCheck {
public:
    // The parent is the path minus "/name", or "/" for a top-level item, so "/a/b" with name "b"
    // gives "/a". Folder access is re-read only when the parent differs from the previous call.
    bool canDelete(const std::string& path, const std::string& name, uid_t owner) {
        std::string parent = path.size() > name.size() + 1 ? path.substr(0, path.size() - name.size() - 1) : "/";
        if (parent != folder_) {
            folder_ = std::move(parent);
            access_ = platform::foundation::FolderAccess::of(folder_);
        }
        // The folder must allow removal for this owner and user, and then the item must belong to
        // the effective user, by ID or by owner name.
        if (!access_.allowsRemovalOf(owner, self_)) return false;
        return owner == self_ || FileAttributes::ownerNameOf(owner) == FileAttributes::currentUserName();
    }

private:
    const uid_t self_ = ::geteuid();
    std::string folder_;
    platform::foundation::FolderAccess access_;
};

// A file takes its attribute size, or the default size when that cannot be read. Any other kind is
// the sum of its tree, or 0 if stopped.
std::int64_t measure(const URL& url, std::int64_t kind, const std::function<bool()>& stopped) {
    const std::string path = url.path();
    if (kind == static_cast<std::int64_t>(FilesKind::File)) {
        const std::optional<FileAttributes> attributes = FileAttributes::read(path);
        if (!attributes) return SuperScanService::defaultSize();
        return attributes->size().value_or(SuperScanService::defaultSize());
    }
    return measureTree(path, stopped);
}

// Progress goes to the main queue in batches: one block per item would flood the queue that the
// screens draw from, and a walk may keep 10^5 items. Every item still gets its own call, in order.
class ProgressBatch {
public:
    explicit ProgressBatch(const DirectoryWalk::Progress& progress) : progress_(progress) {}
    // Flushing on destruction hands over whatever is still held when the walk's scope ends.
    ~ProgressBatch() { flush(); }

    void add(std::string path, std::int64_t size) {
        if (!progress_) return;
        items_.emplace_back(std::move(path), size);
        const auto now = std::chrono::steady_clock::now();
        // Flushes at 256 held items or 30 ms after the last flush. The time is checked only when
        // an item arrives.
        if (items_.size() >= kMaxItems || now - lastFlush_ >= kMaxDelay) flush();
    }

    void flush() {
        lastFlush_ = std::chrono::steady_clock::now();
        if (items_.empty()) return;
        // The items move into a vector owned by the queued block. The clear gives the moved-from
        // member a known empty state.
        auto batch = std::make_shared<std::vector<std::pair<std::string, std::int64_t>>>(std::move(items_));
        items_.clear();
        platform::dispatch::mainQueue()->async([progress = progress_, batch] {
            for (const auto& [path, size] : *batch) progress(path, size);
        });
    }

private:
    static constexpr size_t kMaxItems = 256;
    static constexpr std::chrono::milliseconds kMaxDelay{30};
    DirectoryWalk::Progress progress_;
    std::vector<std::pair<std::string, std::int64_t>> items_;
    std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

// Of the keys asked for, those a record is made of (makeRecord and kindOf). A record keeps no type
// description or content type: reading one would open every file of no known extension for nothing.
URLResourceKeySet recordKeys(const URLResourceKeySet& asked) {
    // Passes only the five keys listed here, and each only if it was asked for.
    URLResourceKeySet keys;
    for (URLResourceKey key : {URLResourceKey::LocalizedName, URLResourceKey::EffectiveIcon,
                               URLResourceKey::CreationDate, URLResourceKey::IsDirectory, URLResourceKey::IsPackage}) {
        if (asked.contains(key)) keys.insert(key);
    }
    return keys;
}

// The deletability rule for an item whose owner is already known.
bool canDeleteItemOwnedBy(const std::string& path, uid_t owner) {
    // Trailing slashes are dropped first, so "/tmp/a/" is judged as "a" in "/tmp". The root and
    // any path without a slash are never deletable.
    std::string_view view(path);
    while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
    const size_t slash = view.rfind('/');
    if (slash == std::string_view::npos || view == "/") return false;
    return DeletableCheck().canDelete(std::string(view), std::string(view.substr(slash + 1)), owner);
}

// The record has no children and its parent ID is the category's finderID, or 0. A missing name,
// icon or type falls back to the scan defaults, and a missing date falls back to now.
FileInformationPtr makeRecord(std::int64_t state, std::int64_t finderID, const CategoryInformationPtr& categoryInfo,
                              const URLResourceValues& values, std::int64_t size, URL url, bool canDelete,
                              std::int64_t kind) {
    return makeArenaShared<FileInformation>(
        state, finderID, categoryInfo ? categoryInfo->finderID() : 0,
        values.localizedName.value_or(SuperScanService::defaultTitle()),
        values.effectiveIcon.value_or(SuperScanService::defaultImage()), size,
        values.creationDate.value_or(std::chrono::system_clock::now()), std::move(url),
        values.localizedTypeDescription.value_or(SuperScanService::defaultTitle()), canDelete, false, std::any(),
        std::vector<FileInformationPtr>(), categoryInfo, kind, 0, nullptr);
}

// Shared by all roots of one getListFromUrls call: merged counts arrivals, and count is the number
// of roots.
struct MergeState {
    std::int64_t merged = 0;
    std::int64_t count = 0;
    DirectoryWalk::RecordsMap records;
    DirectoryWalk::TotalsMap totals;
    DirectoryWalk::ShowPercent showPercent;
    DirectoryWalk::Done done;
};

struct RootResult {
    ScanFilesInformationPtr totals;
    std::vector<FileInformationPtr> records;
};

// Runs on the serial queue's thread only, once per root: the root's records move into the map.
void mergeStep(MergeState& state, RootResult& root) {
    // Results are keyed by root URL. A second root with the same URL replaces the first in both
    // maps but still counts toward count.
    state.merged += 1;
    state.totals[root.totals->url] = root.totals;
    state.records[root.totals->url] = std::move(root.records);
    // Progress is reported once, as 1.0 when the last root arrives, and then done receives both
    // maps moved out.
    if (state.merged == state.count) {
        if (state.showPercent) state.showPercent(static_cast<float>(state.merged) / static_cast<float>(state.count));
        if (state.done) state.done(std::move(state.records), std::move(state.totals));
    }
}

// Runs mergeStep under the queue's global lock and retries a failed run after the delay. At the
// defaults, the 20th failed guarded try runs the merge unguarded, after 19 waits of 500 ms.
void submitMerge(const std::shared_ptr<threadloom::SerialGCDService>& queue, const std::shared_ptr<MergeState>& state,
                 const std::shared_ptr<RootResult>& root, int attempt) {
    queue->globalWaitLockSafetyRun([state, root] { mergeStep(*state, *root); },
                                   [queue, state, root, attempt](threadloom::JThreadSatefy::THREADRUNERROR result) {
        using Error = threadloom::JThreadSatefy::THREADRUNERROR;
        // On success, mergeStep has already run under the lock.
        if (result == Error::SUCCESS) return;
        // A mutex that could not be made never locks: retrying would spin for ever. The serial
        // queue already runs one block at a time, so the merge is safe here without the mutex.
        if (result == Error::CANNOTLOCK || attempt + 1 >= gMergeAttempts.load()) {
            LogService::shard().log(LogService::LogLevel::Info, "Walk merge runs unguarded: guarded run failed");
            mergeStep(*state, *root);
            return;
        }
        platform::dispatch::after(std::chrono::milliseconds(gMergeRetryDelayMs.load()),
                                  platform::dispatch::globalQueue(),
                                  [queue, state, root, attempt] { submitMerge(queue, state, root, attempt + 1); });
    });
}

}  // namespace

// The attempt limit is read at each failure, and the delay whenever a retry is scheduled.
void DirectoryWalk::setMergeRetryForTesting(std::chrono::milliseconds delay, int attempts) {
    gMergeRetryDelayMs.store(delay.count());
    gMergeAttempts.store(attempts);
}

// Reads the owner from a fresh status. A path whose status cannot be read is not deletable.
bool DirectoryWalk::canDeleteItem(const std::string& path) {
    const std::optional<FileStatus> status = FileStatus::of(path);
    if (!status) return false;
    return canDeleteItemOwnedBy(path, status->uid);
}

void DirectoryWalk::getListFromUrls(const FeatureInformationPtr& featureInfo, const std::vector<URL>& urls,
                                    std::int64_t state, const URLResourceKeySet& propertiesForKey,
                                    EnumerationOptions enumOptions, std::int64_t scanID, Progress progress,
                                    ShowPercent showPercent, Filter filterFunc, Done done,
                                    const std::shared_ptr<threadloom::SerialGCDService>& dispatchQueue,
                                    const CategoryInformationPtr& categoryInfo, bool isContainZeroItem) {
    // With no roots, neither progress nor done is ever called.
    if (urls.empty()) return;
    auto merge = std::make_shared<MergeState>();
    merge->count = static_cast<std::int64_t>(urls.size());
    merge->showPercent = std::move(showPercent);
    merge->done = std::move(done);
    for (const URL& url : urls) {
        // Each root is walked on the global queue at default priority, so roots run concurrently
        // and reach the merge in the order they finish.
        platform::dispatch::globalQueue(platform::dispatch::QoS::Default)->async(
            [=] {
                // Walks get no error handler. The by-reference capture below reads this block's
                // copies, which remain alive because getListFromUrl calls it before returning.
                getListFromUrl(featureInfo, url, state, propertiesForKey, enumOptions, scanID, nullptr, filterFunc,
                               progress,
                               [&](const ScanFilesInformationPtr& totals, std::vector<FileInformationPtr> records) {
                                   auto root = std::make_shared<RootResult>();
                                   root->totals = totals;
                                   root->records = std::move(records);
                                   submitMerge(dispatchQueue, merge, root, 0);
                               },
                               categoryInfo, isContainZeroItem);
            });
    }
}

void DirectoryWalk::getListFromUrl(const FeatureInformationPtr& featureInfo, const URL& url, std::int64_t state,
                                   const URLResourceKeySet& propertiesForKey, EnumerationOptions enumOptions,
                                   std::int64_t scanID, const ErrorHandle& errorHandle, const Filter& filterFunc,
                                   const Progress& progress, const RootDone& done,
                                   const CategoryInformationPtr& categoryInfo, bool isContainZeroItem) {
    std::vector<FileInformationPtr> records;
    std::int64_t folderSize = 0;
    std::int64_t folderNumber = 0;
    std::int64_t fileSize = 0;
    std::int64_t fileNumber = 0;
    // Suspension is checked against the feature's finderID when a feature is given, and otherwise
    // against the scan ID.
    const std::int64_t featureID = featureInfo ? featureInfo->finderID : scanID;
    {
        // The batch lives in this inner scope, so its last flush is queued before done is called
        // below.
        ProgressBatch batch(progress);
        const std::string rootPath = url.path();
        struct stat rootStatus {};
        // stat follows a link at the root. A missing or unreadable root yields zero totals and no
        // records.
        const bool exists = !rootPath.empty() && ::stat(rootPath.c_str(), &rootStatus) == 0;
        if (exists && !S_ISDIR(rootStatus.st_mode)) {
            // A single file: no stop test, as for one item.
            const std::optional<URLResourceValues> values = URLResourceValues::read(rootPath, propertiesForKey);
            // A single file that passes the filter is counted in the totals even when a zero size
            // keeps it out of the records.
            if (values && (!filterFunc || filterFunc(*values, nullptr))) {
                const bool canDelete = canDeleteItem(rootPath);
                const std::int64_t size = values->fileSize.value_or(SuperScanService::defaultSize());
                if (isContainZeroItem || size > 0) {
                    records.push_back(makeRecord(state, static_cast<std::int64_t>(records.size()), categoryInfo,
                                                 *values, size, url, canDelete,
                                                 static_cast<std::int64_t>(FilesKind::File)));
                }
                fileSize += size;
                fileNumber += 1;
                batch.add(rootPath, size);
            }
        } else if (exists) {
            DirectoryEnumerator::ErrorHandler onError;
            if (errorHandle) {
                onError = [&errorHandle](const std::string& path, int error) {
                    return errorHandle(URL::fileURL(path), error);
                };
            }
            // An error handler, when given, receives each failing path as a file URL with its
            // error code, and its return value goes back to the enumerator.
            DirectoryEnumerator enumerator(rootPath, enumOptions, onError, true);
            FolderSizes folderSizes;
            DeletableCheck deletable;
            while (const auto* entry = enumerator.next()) {
                // While the feature is suspended, entries are read past without being recorded,
                // and descendants are not skipped.
                if (isSuspended(featureID)) continue;
                const FileAttributes attributes = entry->attributes();
                const URLResourceValues values = URLResourceValues::from(attributes, propertiesForKey);
                // A suspended scan skips the subtree of the current entry instead, so nothing
                // below it is listed.
                if (isSuspended(scanID)) {
                    enumerator.skipDescendants();
                    continue;
                }
                // The filter also receives the enumerator, so it can act on the listing as well as
                // reject the entry.
                if (filterFunc && !filterFunc(values, &enumerator)) continue;
                const std::int64_t kind = kindOf(values);
                URL itemURL = URL::fileURL(entry->path, entry->isDirectory());
                // A file's size is the lstat size already in hand; anything else is measured below.
                const std::int64_t size = kind == static_cast<std::int64_t>(FilesKind::File)
                                              ? attributes.size().value_or(SuperScanService::defaultSize())
                                              : folderSizes.measure(entry->path);
                if (kind == static_cast<std::int64_t>(FilesKind::File)) {
                    fileSize += size;
                    fileNumber += 1;
                } else {
                    folderSize += size;
                    folderNumber += 1;
                }
                const bool canDelete = deletable.canDelete(entry->path, entry->name, entry->status.uid);
                // Zero-sized items count in the totals and progress but get a record only when
                // isContainZeroItem is set. A record's finderID is its index among the kept
                // records, so IDs run 0, 1, 2 without gaps.
                if (isContainZeroItem || size > 0) {
                    records.push_back(makeRecord(state, static_cast<std::int64_t>(records.size()), categoryInfo,
                                                 values, size, std::move(itemURL), canDelete, kind));
                }
                batch.add(entry->path, size);
            }
        }
    }
    // done is called once per root, with totals keyed to the root URL even when the root was
    // missing.
    done(std::make_shared<ScanFilesInformation>(url, folderSize, folderNumber, fileSize, fileNumber),
         std::move(records));
}

std::int64_t DirectoryWalk::calculateSize(const URL& url, std::int64_t kind) { return measure(url, kind, {}); }

// For a folder or package, returns 0 if finderID becomes suspended during measuring. A file is
// read once and never stopped.
std::int64_t DirectoryWalk::appCalculateSize(const URL& url, std::int64_t kind, std::int64_t finderID) {
    return measure(url, kind, [finderID] { return isSuspended(finderID); });
}

// Returns nullptr when attributes cannot be read. Uses inputSize when given; otherwise a file
// takes its attribute size and a folder or package is measured in full. The finderID is the
// category's current child count, the index the record would take if appended.
FileInformationPtr DirectoryWalk::getFileInformationFromUrl(const URL& url, const URLResourceKeySet& propertiesForKey,
                                                            const CategoryInformationPtr& categoryInfo,
                                                            std::optional<std::int64_t> inputSize) {
    const std::string path = url.path();
    const std::optional<FileAttributes> attributes = FileAttributes::read(path);
    if (!attributes) return nullptr;
    const URLResourceValues values = URLResourceValues::from(*attributes, recordKeys(propertiesForKey));
    const std::int64_t kind = kindOf(values);
    // A file's size is the lstat size already in hand (what measuring it would read again).
    const std::int64_t size = inputSize ? *inputSize
                              : kind == static_cast<std::int64_t>(FilesKind::File)
                                  ? attributes->size().value_or(SuperScanService::defaultSize())
                                  : calculateSize(url, kind);
    const std::int64_t finderID = categoryInfo ? static_cast<std::int64_t>(categoryInfo->childrens.size()) : 0;
    return makeRecord(0, finderID, categoryInfo, values, size, url, canDeleteItemOwnedBy(path, attributes->ownerId()),
                      kind);
}

FileInformationPtr DirectoryWalk::getFileInformationFromUrl(const URL& url, const URLResourceKeySet& propertiesForKey,
                                                            std::optional<std::int64_t> inputSize) {
    return getFileInformationFromUrl(url, propertiesForKey, nullptr, inputSize);
}

// Sizes the tree as a package: the sum of its regular files, with links not followed.
std::int64_t DirectoryWalk::getPackageSizeFromTerminal(const URL& url) {
    return calculateSize(url, static_cast<std::int64_t>(FilesKind::Package));
}

// Case-insensitive ICU matching over the UTF-8 text returns every whole match in order. An invalid
// pattern gives an empty list, and an error mid-search keeps the matches found so far.
std::vector<std::string> DirectoryWalk::regexGetSub(const std::string& pattern, const std::string& str) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status) || !compiled) return {};
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(str);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return {};
    std::vector<std::string> matches;
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::string match;
        matcher->group(status).toUTF8String(match);
        if (U_FAILURE(status)) break;
        matches.push_back(std::move(match));
    }
    return matches;
}

std::vector<CategoryInformationPtr> DirectoryWalk::largeAndOldFileFilterAllFile(
    const std::vector<CategoryInformationPtr>&) {
    return {};
}

}  // namespace kelvra
