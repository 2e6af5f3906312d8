/*
 * Finds duplicate folders and files under the scan paths and turns them into a category tree of
 * copy groups. scanProDuplicate builds a Run, splits the paths into roots and walks each root on a
 * global queue into its own WalkTables. Every later change to the Run's tables happens in merge
 * blocks on the scan's serial dispatch. When the last walk is merged, groupFolders and
 * analysisDataForDuplicate confirm folder copies by folderDigest keys, and folderGroupFinish then
 * hands over to handleFile, which confirms same-size files by sampling, byte comparison or
 * whole-file digests. organizeDataForDuplicate builds the result on its own serial queue before
 * Run::finish publishes it. Each stage checks stopped() first, and stop, abandon and finish share
 * one ended flag, so the run's done is called at most once.
 */
#include "engine/duplicate/DuplicateScanService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "engine/clean/HelperCleanService.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FileHashUnit.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/core/PercentService.h"
#include "engine/core/StringExtension.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ContentTypes.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/FileAttributes.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/Volumes.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

using platform::dispatch::QoS;
using platform::foundation::ContentTypes;
using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::FileStatus;
using platform::foundation::FileType;
using platform::foundation::KnownLocations;
using platform::foundation::URL;
using platform::foundation::Volumes;
using threadloom::JThreadSatefy;
using threadloom::SerialGCDService;

namespace {

// The start scan state as an integer, written into FileHashUnit's scanState when a scan begins.
constexpr std::int64_t kStart = static_cast<std::int64_t>(SuperScanService::ScanState::start);
// Progress steps of a scan: one at start, one in analysisDataForDuplicate, one when the last
// folder group finishes and one in finish. A scan with no roots adds the last three at once.
constexpr std::int64_t kTotalSteps = 4;
// Same-size files above this are first told apart by their first and last blocks.
constexpr std::int64_t kSampleBlock = 4096;
// 4 × 4096 = 16,384 bytes. Since only sizes above this are sampled, the head and tail blocks never
// overlap.
constexpr std::int64_t kSampleThreshold = 4 * kSampleBlock;
// A few same-size files are compared byte by byte; more are hashed, in parallel from this size on.
constexpr std::size_t kMostCompared = 4;
// 4 MiB (4,194,304 bytes). digestContents reads in parallel when the group's size is at least
// this.
constexpr std::int64_t kLargeFileSize = 4 * 1024 * 1024;
// The read size per file in sameBytes. Each comparison holds two buffers of this size.
constexpr std::size_t kCompareChunk = 1024 * 1024;

// Settings shared by every scan, guarded by one mutex. scanProDuplicate copies them into the Run,
// so a change made mid-scan affects only the next scan.
struct Statics {
    std::mutex mutex;
    // In kilobytes. 512 becomes 524,288 bytes in limitBytes, and a file or folder must be strictly
    // larger than that to be kept.
    std::int64_t limitSize = 512;
    std::map<std::int64_t, std::string> titles;
    DuplicateScanService::StageHook stageHook;
};

Statics& statics() {
    // Allocated once and never deleted, so it stays valid during static destruction.
    static auto* instance = new Statics();
    return *instance;
}

void log(const std::string& text) { LogService::shard().log(LogService::LogLevel::Info, text); }

bool isUnder(const std::string& path, const std::string& prefix) {
    // Matches whole components: "/proc" and "/proc/1" are under "/proc", but "/process" is not.
    return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                              path[prefix.size()] == '/');
}

// Kernel and device trees: reading them as files means reading for ever or from hardware.
bool isSystemTree(const std::string& path) {
    // Applied both to roots and to every directory met during a walk.
    return isUnder(path, "/proc") || isUnder(path, "/sys") || isUnder(path, "/dev");
}

std::string parentPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a", while "/a" and a path with no slash give "/".
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "/" counts as one component, so /home/name has three.
std::size_t componentCount(const std::string& path) {
    // Empty segments are skipped, so "/a//b/c" gives 4 and the relative "a/b" gives 2.
    std::size_t count = path.empty() || path.front() != '/' ? 0 : 1;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) ++count;
        start = end + 1;
    }
    return count;
}

// What a directory that is not entered adds to its folder's size measure.
std::int64_t typeWeight(const std::string& type) {
    // Depends only on the type text. For example, a type "ab" adds (97 + 98) × 1024 = 199,680, so
    // every directory of one type adds the same amount, whatever it holds.
    std::int64_t sum = 0;
    for (std::uint8_t code : asciiValues(type)) sum += code;
    return sum * 1024;
}

// Entries directly in the directory; 1 when it cannot be listed.
std::int64_t nodeCount(const std::string& path) {
    // Lists with no skipping options, so hidden entries count too. An empty directory that opens
    // gives 0.
    DirectoryEnumerator enumerator(path, EnumerationOptions::DirectChildrenOnly);
    if (!enumerator.isOpen()) return 1;
    std::int64_t count = 0;
    while (enumerator.next()) ++count;
    return count;
}

// The listing used for walks and root collection: one level at a time, with hidden entries and
// package contents left out.
const EnumerationOptions kListing =
    EnumerationOptions::DirectChildrenOnly | EnumerationOptions::SkipHidden | EnumerationOptions::SkipPackageContents;

// Identifies a file's content across hard links and across the same file reached twice.
struct InodeKey {
    dev_t device;
    ino_t inode;
    bool operator==(const InodeKey&) const = default;
};

struct InodeKeyHash {
    std::size_t operator()(const InodeKey& key) const {
        // Mixes the inode, multiplied by 1000003, with the device by XOR.
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.inode) * 1000003u ^
                                          static_cast<std::uint64_t>(key.device));
    }
};

// Digests the folder stage made, so that the file stage reads none of those files again. The file
// stage only looks digests up: it meets each inode once.
class DigestCache {
public:
    // Hashing runs outside the lock, so threads do not wait on each other's reads. Two threads may
    // hash one inode at once, and emplace then keeps the first. With remember false the result is
    // only looked up, never stored, and a failed hash is never cached, so it is tried again next
    // time.
    std::optional<std::string> digest(const InodeKey& key, const std::string& path, bool remember) {
        {
            std::lock_guard lock(mutex_);
            if (auto found = digests_.find(key); found != digests_.end()) return found->second;
        }
        std::optional<std::string> digest = FileHashUnit::shard().hashFile(path);
        if (digest && remember) {
            std::lock_guard lock(mutex_);
            digests_.emplace(key, *digest);
        }
        return digest;
    }

private:
    std::mutex mutex_;
    std::unordered_map<InodeKey, std::string, InodeKeyHash> digests_;
};

struct Root {
    std::string path;
    // Only a chosen root that is a link is followed in walkRoot. A link found as a child of a
    // shallow scan path is ignored.
    bool chosen = false;  // a scan path itself, which may be a link to a folder
};

// A candidate file as the walk keeps it. Its folder is interned once per folder and its name kept in
// one block of text per walk: a tree of a million small files gives a million candidates, and a
// record with its own path, URL and set came to several hundred bytes each.
struct Candidate {
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Offset of the name in the walk's CandidateTexts::names. nameLength gives its extent.
    std::uint64_t nameOffset = 0;
    // Index into CandidateTexts::folders of the same walk.
    std::uint32_t folder = 0;
    std::uint32_t table = 0;  // the walk that found it
    // Clamped to the uint32 range when filled.
    std::uint32_t linkCount = 1;
    std::uint32_t nameLength = 0;
};

// The folders (each with its trailing "/") and names of one walk's candidates.
struct CandidateTexts {
    std::vector<std::string> folders;
    std::string names;

    std::string path(const Candidate& candidate) const {
        // Folder texts already end in "/", so the name is appended without a separator.
        std::string path = folders[candidate.folder];
        path.append(names, candidate.nameOffset, candidate.nameLength);
        return path;
    }
};

struct WalkTables {
    CandidateTexts texts;
    std::vector<Candidate> files;
    DuplicateScanService::SizeTable folders;

    // Adds a candidate at `path`, which ends in `name`; `folder` is the index of the folder the
    // caller's directory got, made when its first candidate comes.
    void addFile(std::optional<std::uint32_t>& folder, const std::string& path, std::string_view name,
                 const FileStatus& status) {
        // A name that is not the tail of path, or is all of it, is dropped, and the whole path
        // then becomes the folder text. Example: path "/a/b.txt" with name "b.txt" gives prefix 3
        // and folder "/a/".
        if (name.size() >= path.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) name = {};
        const std::size_t prefix = path.size() - name.size();
        // The caller's index is reused while its folder text matches the prefix. Otherwise a new
        // folder is interned and the caller's index is replaced by it.
        if (!folder || texts.folders[*folder].size() != prefix ||
            path.compare(0, prefix, texts.folders[*folder]) != 0) {
            folder = static_cast<std::uint32_t>(texts.folders.size());
            texts.folders.push_back(path.substr(0, prefix));
        }
        Candidate candidate;
        candidate.size = status.size;
        candidate.device = status.device;
        candidate.inode = status.inode;
        // Link counts above the uint32 maximum are stored as that maximum.
        candidate.linkCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(status.linkCount, std::numeric_limits<std::uint32_t>::max()));
        candidate.folder = *folder;
        // The name is appended to one shared block, so a candidate costs only its offset and
        // length.
        candidate.nameOffset = texts.names.size();
        candidate.nameLength = static_cast<std::uint32_t>(name.size());
        texts.names.append(name);
        files.push_back(candidate);
    }
};

// File groups confirmed by content, by digest (or content key).
using FileGroups = std::map<std::string, std::vector<Candidate>>;

}  // namespace

// The state of one scan, shared by every task through shared_ptr. shared_from_this lets merge keep
// the Run alive until a queued block's outcome is reported.
class DuplicateScanService::Run : public std::enable_shared_from_this<Run> {
public:
    FeatureInformationPtr feature;
    std::int64_t finderID = 0;
    // Together with finderID, isLatest uses it to tell whether this run is still the current scan
    // of its feature.
    std::uint64_t generation = 0;
    Done done;
    std::shared_ptr<SerialGCDService> dispatch;
    QoS qos = QoS::Background;
    PercentServicePtr ticker;
    // Copied from the statics at scan start.
    std::int64_t limitBytes = 0;
    std::map<std::int64_t, std::string> kindTitles;
    // Folders a walk never enters. collectLibraryFolders fills it.
    std::unordered_set<std::string> libraryFolders;
    std::vector<Root> roots;
    // File system names by device, read once at scan start, used to recognise pseudo mounts.
    std::unordered_map<dev_t, std::string> fileSystems;
    DigestCache digests;
    // The walks' tables; only touched in runs on `dispatch`. The texts stay until the result is
    // built, the candidates until the file stage is over.
    std::vector<CandidateTexts> texts;
    // One list per finished walk, at the same index as its texts, so Candidate::table picks both.
    std::vector<std::vector<Candidate>> candidates;
    // Folder records of every walk by size measure, merged as walks finish and cleared once
    // grouped.
    SizeTable folderSizeDict;
    // Confirmed file groups handed from the file stage to organizeDataForDuplicate.
    FileGroups fileGroups;
    // Counts merged walks. The merge that brings it to roots.size() starts grouping.
    std::size_t finishedRoots = 0;
    // Set by whichever of stop, abandon, finish or the empty-roots path ends the run first. The
    // others then return without calling done.
    std::atomic<bool> ended{false};
    StageHook stageHook;
    bool standalone = false;  // a walk outside any scan: never stopped

    std::string path(const Candidate& candidate) const { return texts[candidate.table].path(candidate); }
    bool isCurrent() const { return isLatest(finderID, generation); }
    // A standalone run is never stopped. Otherwise a superseded or suspended run counts as
    // stopped.
    bool stopped() const { return !standalone && (!isCurrent() || isSuspended(finderID)); }
    void enter(const std::string& stage) const {
        if (stageHook) stageHook(stage);
    }
    // An unknown device counts as not pseudo.
    bool isPseudo(dev_t device) const {
        auto found = fileSystems.find(device);
        return found != fileSystems.end() && Volumes::isPseudoFileSystem(found->second);
    }
    void step() const {
        // Superseded runs move no progress.
        if (ticker && isCurrent()) ticker->progressStep();
    }

    // Ends a stopped run once: state end and done with 0. A superseded run only ends.
    void stop() {
        if (ended.exchange(true)) return;
        log("DuplicateScanService stopDuplicate Supend");
        // finishScan fails for a superseded run, which then ends without done.
        if (finishScan(finderID, generation) && done) done(feature, 0);
    }

    // A merge that could not run even after its retries: the scan cannot complete, so it ends as
    // a stopped one would instead of never calling done.
    void abandon() {
        if (ended.exchange(true)) return;
        log("DuplicateScanService merge failed");
        if (!finishScan(finderID, generation)) return;
        if (ticker) ticker->stopTime();
        if (done) done(feature, 0);
    }

    // Publishes the result and calls done, unless the run was stopped or superseded meanwhile.
    void finish(const CategoryInformationPtr& result, std::int64_t bytes) {
        // A quick exit when the run already ended. The exchange further down is what keeps finish
        // to a single end.
        if (ended.load()) return;
        if (!finishScan(finderID, generation, true)) {
            // When finishScan refuses, the run ends as a stopped one would.
            stop();
            return;
        }
        // stop or abandon may have ended the run between the first check and here.
        if (ended.exchange(true)) return;
        // The fresh result replaces the first category, and a feature with no categories keeps its
        // list as it is.
        if (!feature->categoryInfo.empty()) feature->categoryInfo.front() = result;
        if (ticker) {
            ticker->progressStep();
            ticker->stopTime();
        }
        log("DuplicateScanService Finish");
        // bytes is the sum of all copy sizes in the result's groups.
        if (done) done(feature, bytes);
    }

    // A change of shared state, on `queue` under its mutex; retried when the guarded run fails.
    void merge(const std::shared_ptr<SerialGCDService>& queue, std::function<void()> block, bool tryLock = false) {
        // Runs after the guarded block. Any outcome but SUCCESS, after the queue's retries, ends
        // the run through abandon.
        auto finished = [self = shared_from_this()](JThreadSatefy::THREADRUNERROR outcome) {
            if (outcome != JThreadSatefy::THREADRUNERROR::SUCCESS) self->abandon();
        };
        // tryLock selects globalThrowFailSafetyRunRetrying, otherwise
        // globalWaitLockSafetyRunRetrying.
        if (tryLock) {
            queue->globalThrowFailSafetyRunRetrying(std::move(block), std::move(finished));
        } else {
            queue->globalWaitLockSafetyRunRetrying(std::move(block), std::move(finished));
        }
    }
};

namespace {

using Run = DuplicateScanService::Run;
using DuplicateInfo = DuplicateScanService::DuplicateInfo;

// Takes the parent of the home folder (for "/home/u", "/home") and adds "<child>/Library" for each
// visible subdirectory there. A walk never enters these.
std::unordered_set<std::string> collectLibraryFolders() {
    std::unordered_set<std::string> folders;
    const std::string users = parentPath(withoutTrailingSlashes(KnownLocations::home()));
    DirectoryEnumerator enumerator(users, kListing);
    while (const auto* entry = enumerator.next()) {
        if (entry->isDirectory()) folders.insert(entry->path + "/Library");
    }
    return folders;
}

// Paths of four or more components, such as "/home/u/Music", become roots themselves and are
// marked chosen. Shallower ones, such as "/home/u", are split into their visible children, which
// are not chosen. System trees are dropped at both levels, and empty paths are skipped.
std::vector<Root> collectRoots(const std::vector<URL>& scanPaths) {
    std::vector<Root> roots;
    for (const URL& url : scanPaths) {
        const std::string path = withoutTrailingSlashes(url.path());
        if (path.empty() || isSystemTree(path)) continue;
        if (componentCount(path) >= 4) {
            roots.push_back({path, true});
            continue;
        }
        // The last argument is the one folderBackTracking fills with followLink.
        DirectoryEnumerator enumerator(path, kListing, {}, true);
        while (const auto* entry = enumerator.next()) {
            if (isSystemTree(entry->path)) continue;
            roots.push_back({entry->path, false});
        }
    }
    return roots;
}


// Walks one folder depth-first in name order; registers every candidate below it (and the folder
// itself unless `registerSelf` is false) in `tables`, and gives the folder's record.
DuplicateInfo folderBackTracking(const Run& run, const std::string& path, const FileStatus& status,
                                 WalkTables& tables, bool followLink, bool registerSelf) {
    // The device and inode are filled first, so a stopped or unreadable folder still returns an
    // identified record of size 0.
    DuplicateInfo record(1, 0, URL(), false);
    record.device = status.device;
    record.inode = status.inode;
    if (run.stopped()) return record;
    DirectoryEnumerator enumerator(path, kListing, {}, followLink);
    if (!enumerator.isOpen()) return record;
    // The interned folder index of this directory, made when its first candidate arrives and
    // shared by its later ones.
    std::optional<std::uint32_t> folder;
    while (const auto* entry = enumerator.next()) {
        const FileStatus& child = entry->status;
        if (child.type == FileType::Regular) {
            // Every regular file adds to the folder's size and item count, but only files above
            // the limit become candidates.
            record.fileSize += child.size;
            record.fileNumSum += 1;
            if (child.size > run.limitBytes) tables.addFile(folder, entry->path, entry->name, child);
            continue;
        }
        if (child.type != FileType::Directory) {
            // Links and special files are never compared; they count as an item of no size.
            record.fileNumSum += 1;
            continue;
        }
        // A directory on a pseudo file system mounted here, or in a system tree, counts as one
        // item and is not entered.
        if ((child.device != status.device && run.isPseudo(child.device)) || isSystemTree(entry->path)) {
            record.fileNumSum += 1;
            continue;
        }
        const std::string type = ContentTypes::shared().identifierForFile(entry->path, true, false, false);
        // Enters only directories whose type contains "public.folder", that are not a Library
        // folder and whose path has no "/Cache" anywhere, which also matches "/Caches" or
        // "/CacheData".
        const bool enter = type.find("public.folder") != std::string::npos &&
                           run.libraryFolders.count(entry->path) == 0 &&
                           entry->path.find("/Cache") == std::string::npos;
        if (enter) {
            // Inner folders are never entered through links and are always registered.
            DuplicateInfo inner = folderBackTracking(run, entry->path, child, tables, false, true);
            // sizeList collects the size measure of every folder nested at any depth, which lets
            // groupFolders and analysisDataForDuplicate leave nested copies out.
            record.sizeList.insert(inner.sizeList.begin(), inner.sizeList.end());
            record.sizeList.insert(inner.fileSize);
            record.fileSize += inner.fileSize;
            record.fileNumSum += inner.fileNumSum;
        } else {
            // A directory that is not entered, such as a package, adds its type weight and its
            // direct entry count.
            record.fileSize += typeWeight(type);
            record.fileNumSum += nodeCount(entry->path);
        }
    }
    // Only folders whose size measure is above the limit are registered, keyed by that measure.
    if (registerSelf && record.fileSize > run.limitBytes) {
        record.path = URL::fileURL(path, true);
        tables.folders[record.fileSize].push_back(record);
    }
    return record;
}

// Folders that hold equal files are grouped by size measure and item count, largest first, so
// that the folders inside an accepted group are not grouped again.
DuplicateScanService::SizeTable groupFolders(const Run& run, const DuplicateScanService::SizeTable& folders) {
    // Walks size measures from largest to smallest. A size needs at least two records and must not
    // be nested in a folder already accepted. Its records are then split by item count, and each
    // split of two or more is accepted.
    DuplicateScanService::SizeTable grouped;
    std::set<std::int64_t> innerSizeSet;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const auto& [size, records] = *it;
        // innerSizeSet holds sizes met inside accepted folders. Any later size equal to one of
        // them is skipped, whichever folders have it. Example: A and B of measure 900 with 5 items
        // each are accepted, both hold a folder of 300, so size 300 is skipped.
        if (records.size() < 2 || innerSizeSet.count(size) > 0 || run.stopped()) continue;
        std::map<std::int64_t, std::vector<const DuplicateInfo*>> parts;
        for (const auto& record : records) parts[record.fileNumSum].push_back(&record);
        for (const auto& [count, part] : parts) {
            if (part.size() < 2) continue;
            for (const DuplicateInfo* record : part) {
                innerSizeSet.insert(record->sizeList.begin(), record->sizeList.end());
                // Accepted records are keyed by their fileSize, which equals the size they came
                // under.
                grouped[record->fileSize].push_back(*record);
            }
        }
    }
    return grouped;
}

void mergeTables(DuplicateScanService::SizeTable& into, DuplicateScanService::SizeTable& from) {
    // An empty target takes the whole table by swap, without copying.
    if (into.empty()) {
        into.swap(from);
        return;
    }
    for (auto& [size, records] : from) {
        auto& list = into[size];
        list.insert(list.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    }
    // The source is left empty either way.
    from.clear();
}

void backTrackingFinish(const std::shared_ptr<Run>& run, std::shared_ptr<WalkTables> tables) {
    // Runs on dispatch, so the run's lists are changed by one block at a time.
    run->merge(run->dispatch, [run, tables] {
        if (run->stopped()) {
            run->stop();
            return;
        }
        // The walk's index is its position in texts, set before the push so Run::path finds the
        // right texts.
        const auto table = static_cast<std::uint32_t>(run->texts.size());
        for (Candidate& candidate : tables->files) candidate.table = table;
        run->texts.push_back(std::move(tables->texts));
        run->candidates.push_back(std::move(tables->files));
        mergeTables(run->folderSizeDict, tables->folders);
        // Only the last walk to merge goes on. The folder table is grouped, cleared and analysed
        // from this block.
        if (++run->finishedRoots != run->roots.size()) return;
        DuplicateScanService::SizeTable grouped = groupFolders(*run, run->folderSizeDict);
        run->folderSizeDict.clear();
        DuplicateScanService::analysisDataForDuplicate(std::move(grouped), run);
    });
}

bool onPseudoMount(const Run& run, const std::string& path, dev_t device) {
    // A directory counts as the mount point of a pseudo file system when its parent lies on
    // another device.
    const auto parent = FileStatus::of(parentPath(path));
    return parent && parent->device != device && run.isPseudo(device);
}

void walkRoot(const Run& run, const Root& root, WalkTables& tables) {
    const auto status = FileStatus::of(root.path);
    // A regular file given as a root becomes a candidate on its own, with its own folder entry.
    if (status && status->type == FileType::Regular) {
        std::optional<std::uint32_t> folder;
        const std::size_t slash = root.path.rfind('/');
        const std::string_view name = slash == std::string::npos
                                          ? std::string_view(root.path)
                                          : std::string_view(root.path).substr(slash + 1);
        if (status->size > run.limitBytes) tables.addFile(folder, root.path, name, *status);
    } else if (status && status->type == FileType::Directory) {
        // A directory root is walked without following links and registered as a folder.
        if (!onPseudoMount(run, root.path, status->device))
            folderBackTracking(run, root.path, *status, tables, false, true);
    } else if (status && status->type == FileType::Symlink && root.chosen) {
        // The folder a chosen link leads to is walked, but the link itself is no folder copy:
        // deleting it would remove the link and leave what it holds.
        struct stat target {};
        // stat follows the link. Only links to directories are walked, and only when the resolved
        // path is outside the system trees and not on a pseudo mount.
        if (::stat(root.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            // The target's device and inode stand in for the link's, so the walk compares child
            // devices with the folder it really reads.
            FileStatus followed = *status;
            followed.device = target.st_dev;
            followed.inode = target.st_ino;
            followed.type = FileType::Directory;
            std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(root.path.c_str(), nullptr), &std::free);
            if (resolved && !isSystemTree(resolved.get()) && !onPseudoMount(run, resolved.get(), target.st_dev))
                folderBackTracking(run, root.path, followed, tables, true, false);
        }
    }
}

// The folder key with the scan's digest cache, mount table and stop; without a run, a plain one.
DuplicateScanService::FolderDigest folderDigest(const std::string& folder, Run* run) {
    // Any early return gives a default result, which organizeDataForDuplicate treats as not
    // complete and skips.
    DuplicateScanService::FolderDigest result;
    const auto rootStatus = FileStatus::of(folder);
    if (!rootStatus || rootStatus->type != FileType::Directory) return result;
    std::unordered_map<dev_t, std::string> ownTable;
    // The mount table is read only when no run is given, and the reference then binds to ownTable.
    const auto& fileSystems = run ? run->fileSystems : (ownTable = Volumes::fileSystemsByDevice());
    bool incomplete = false;
    // A listing error marks the key incomplete.
    DirectoryEnumerator enumerator(folder, EnumerationOptions::None, [&incomplete](const std::string&, int) {
        incomplete = true;
        return false;
    });
    if (!enumerator.isOpen()) return result;
    while (const auto* entry = enumerator.next()) {
        const FileStatus& status = entry->status;
        // A hidden entry anywhere below, a pseudo mount, a link or special file, a stop or a
        // failed digest each give no key.
        if (platform::foundation::FileAttributes::isHiddenName(entry->name)) return result;
        if (status.device != rootStatus->device) {
            auto found = fileSystems.find(status.device);
            if (found != fileSystems.end() && Volumes::isPseudoFileSystem(found->second)) return result;
        }
        // Directories add nothing to the key. Only file digests, in listing order, are joined.
        if (status.type == FileType::Directory) continue;
        if (status.type != FileType::Regular || (run && run->stopped())) return result;
        // remember is true, so the file stage finds these digests without reading the files again.
        std::optional<std::string> digest = run ? run->digests.digest({status.device, status.inode}, entry->path, true)
                                                : FileHashUnit::shard().hashFile(entry->path);
        if (!digest) return result;
        result.key += *digest;
        result.total += status.size;
        // Only single-link files free their bytes when the folder goes.
        if (status.linkCount <= 1) result.freedSize += status.size;
        result.files.push_back(entry->path);
    }
    // An empty folder never gets a key.
    result.complete = !incomplete && !result.files.empty();
    return result;
}

// The state of one analysis: the folder half fills the folder keys and the excluded files, the
// file half the digests. Changed only in runs on the scan's `dispatch`.
struct Analysis {
    // Points into run->candidates. organise drops this list before the candidates.
    std::vector<const Candidate*> files;  // every candidate, by size
    DuplicateScanService::KeyTable folderKeys;
    FileGroups fileDigests;
    // Files inside confirmed folder copies, which the file stage skips.
    std::unordered_set<std::string> excludedFiles;
    // Sizes of folders nested in any grouped folder. Folder groups of these sizes are not
    // digested.
    std::set<std::int64_t> nestedSizes;
    std::size_t folderGroupCount = 0;
    std::size_t folderGroupsFinished = 0;
    std::size_t fileGroupCount = 0;
    std::size_t fileGroupsFinished = 0;
};

// One folder size group: the folders whose key covers all they hold, by key, with their files.
struct FolderGroupResult {
    // By folder key: the records with that key and the files they hold.
    std::map<std::string, std::pair<std::vector<DuplicateInfo>, std::vector<std::string>>> keys;
};

// Head and tail of a file, enough to tell most same-size files apart without reading them whole.
std::optional<std::string> readSample(const std::string& path, std::int64_t size) {
    // A precondition is size above 2 × 4096, which the threshold guarantees. A short read of
    // either block gives none, and hashSizeGroup then drops that inode.
    const int fd = FileHashUnit::openRegularFile(path);
    if (fd < 0) return std::nullopt;
    std::string sample(static_cast<std::size_t>(2 * kSampleBlock), '\0');
    const ssize_t head = ::pread(fd, sample.data(), kSampleBlock, 0);
    const ssize_t tail = ::pread(fd, sample.data() + kSampleBlock, kSampleBlock, size - kSampleBlock);
    ::close(fd);
    if (head != kSampleBlock || tail != kSampleBlock) return std::nullopt;
    return sample;
}

struct Inode {
    InodeKey key;
    // Every candidate of one size group that has this device and inode.
    std::vector<const Candidate*> links;
};
using Found = std::vector<std::pair<std::string, Candidate>>;

void addLinks(const std::string& key, const Inode& inode, Found& found) {
    // Every link of the inode is recorded under the key, so hard links show as copies too.
    for (const Candidate* link : inode.links) found.emplace_back(key, *link);
}

// Whether two open files of one size hold the same bytes, read side by side up to the first
// difference.
bool sameBytes(const Run& run, const std::string& first, const std::string& second) {
    // Both files are opened first, and a file that will not open counts as different.
    const int a = FileHashUnit::openRegularFile(first);
    if (a < 0) return false;
    const int b = FileHashUnit::openRegularFile(second);
    if (b < 0) {
        ::close(a);
        return false;
    }
    // Left uninitialised: zero-filling two MiB per comparison cost more than comparing small files,
    // and read() touches only the pages it fills.
    const auto left = std::make_unique_for_overwrite<char[]>(kCompareChunk);
    const auto right = std::make_unique_for_overwrite<char[]>(kCompareChunk);
    bool same = true;
    for (;;) {
        // A stop ends the comparison as different.
        if (run.stopped()) {
            same = false;
            break;
        }
        const ssize_t got = ::read(a, left.get(), kCompareChunk);
        // b is asked for exactly as many bytes as a gave. A different count, a read error or
        // different bytes end with false.
        const ssize_t other = got <= 0 ? got : ::read(b, right.get(), static_cast<std::size_t>(got));
        if (got < 0 || other != got || (got > 0 && std::memcmp(left.get(), right.get(), static_cast<std::size_t>(got)) != 0)) {
            same = false;
            break;
        }
        // a reached its end, so the files match only when b has no byte left either.
        if (got == 0) {
            char extra = 0;
            same = ::read(b, &extra, 1) == 0;
            break;
        }
    }
    ::close(a);
    ::close(b);
    return same;
}

// A few files: compared byte by byte, which finds the groups their digests would (and never puts two
// different files in one) at a fraction of the cost of digesting them.
void compareContents(const Run& run, const std::vector<const Inode*>& part, std::int64_t, Found& found) {
    // Each inode joins the first class whose first member has the same bytes, otherwise it opens a
    // class. With at most four inodes that is at most six comparisons.
    std::vector<std::vector<const Inode*>> classes;
    for (const Inode* inode : part) {
        const std::string path = run.path(*inode->links.front());
        bool placed = false;
        for (auto& members : classes) {
            if (sameBytes(run, run.path(*members.front()->links.front()), path)) {
                members.push_back(inode);
                placed = true;
                break;
            }
        }
        if (!placed) classes.push_back({inode});
    }
    for (const auto& members : classes) {
        std::size_t links = 0;
        for (const Inode* inode : members) links += inode->links.size();
        // A class counts when it holds two links, even of one inode.
        if (links < 2) continue;
        // The key names the class's first inode, for example "content:2049:77", so it differs
        // between classes and from hex digests.
        const std::string key = "content:" + std::to_string(members.front()->key.device) + ":" +
                                std::to_string(members.front()->key.inode);
        for (const Inode* inode : members) addLinks(key, *inode, found);
    }
}

// Whole-file MD5 of each inode; large files are read side by side.
void digestContents(Run& run, const std::vector<const Inode*>& part, bool parallel, Found& found) {
    std::vector<std::optional<std::string>> digests(part.size());
    const auto digestOf = [&run, &part, &digests](std::size_t i) {
        // remember is false: cached folder-stage digests are used, but new ones are not stored.
        if (!run.stopped()) digests[i] = run.digests.digest(part[i]->key, run.path(*part[i]->links.front()), false);
    };
    // Each digest runs as its own global-queue task, and this thread waits until all have
    // finished. The captures by reference stay valid because of that wait.
    if (parallel && part.size() > 1) {
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t left = part.size();
        for (std::size_t i = 0; i < part.size(); ++i) {
            platform::dispatch::globalQueue(run.qos)->async([&, i] {
                digestOf(i);
                std::lock_guard lock(mutex);
                if (--left == 0) finished.notify_one();
            });
        }
        std::unique_lock lock(mutex);
        finished.wait(lock, [&left] { return left == 0; });
    } else {
        for (std::size_t i = 0; i < part.size(); ++i) digestOf(i);
    }
    // Every copy of a content has this size, so a digest met once here is met nowhere else.
    std::map<std::string, std::size_t> links;
    for (std::size_t i = 0; i < part.size(); ++i) {
        // Failed digests are left out of the count and the result.
        if (digests[i]) links[*digests[i]] += part[i]->links.size();
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (digests[i] && links[*digests[i]] > 1) addLinks(*digests[i], *part[i], found);
    }
}

// Digests of one size group's files, each inode read once; files that cannot share their content
// with another file of the group are left out unread where the first and last blocks tell.
Found hashSizeGroup(Run& run, const Analysis& analysis, std::size_t begin, std::size_t end) {
    // [begin, end) is one size range of the sorted candidates. Files inside confirmed folder
    // copies are skipped, and the rest are gathered by inode.
    std::vector<Inode> inodes;
    std::unordered_map<InodeKey, std::size_t, InodeKeyHash> positions;
    std::size_t members = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Candidate& candidate = *analysis.files[i];
        if (!analysis.excludedFiles.empty() && analysis.excludedFiles.count(run.path(candidate)) > 0) continue;
        ++members;
        const InodeKey key{static_cast<dev_t>(candidate.device), static_cast<ino_t>(candidate.inode)};
        auto [found, added] = positions.emplace(key, inodes.size());
        if (added) inodes.push_back({key, {}});
        inodes[found->second].links.push_back(&candidate);
    }
    Found found;
    // members counts links, not inodes, so a single inode with two links still goes on.
    if (members < 2 || run.stopped()) return found;

    // Inodes that may share their content, in parts of equal first and last blocks.
    std::vector<std::vector<const Inode*>> parts;
    const std::int64_t size = analysis.files[begin]->size;
    // Sampling needs two or more inodes and a size above 16,384 bytes. Otherwise all inodes form
    // one part.
    if (inodes.size() > 1 && size > kSampleThreshold) {
        std::map<std::string, std::vector<const Inode*>> bySample;
        for (const auto& inode : inodes) {
            if (run.stopped()) return found;
            auto sample = readSample(run.path(*inode.links.front()), size);
            if (sample) bySample[*sample].push_back(&inode);
        }
        for (auto& [sample, part] : bySample) {
            // A part is kept with two or more inodes, or with one inode of several links. Example:
            // samples A = B ≠ C, where C has one link, leaves part {A, B}.
            if (part.size() > 1 || part.front()->links.size() > 1) parts.push_back(std::move(part));
        }
    } else {
        parts.emplace_back();
        for (const auto& inode : inodes) parts.back().push_back(&inode);
    }
    for (const auto& part : parts) {
        // Parts of up to four inodes are compared byte by byte. Larger ones are digested, in
        // parallel for sizes of at least 4 MiB.
        if (part.size() <= kMostCompared) {
            compareContents(run, part, size, found);
        } else {
            digestContents(run, part, size >= kLargeFileSize, found);
        }
    }
    return found;
}

// Called on dispatch, after the folder stage or directly when there were no folder groups.
void handleFile(const std::shared_ptr<Run>& run, const std::shared_ptr<Analysis>& analysis) {
    run->enter("files");
    if (run->stopped()) {
        run->stop();
        return;
    }
    // Size groups of two or more candidates, as ranges of the sorted candidates.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    const auto& files = analysis->files;
    // Candidates are sorted by size, so equal sizes are adjacent. Only runs of two or more become
    // groups.
    for (std::size_t begin = 0; begin < files.size();) {
        std::size_t end = begin + 1;
        while (end < files.size() && files[end]->size == files[begin]->size) ++end;
        if (end - begin > 1) groups.emplace_back(begin, end);
        begin = end;
    }
    // Set before any task is queued, so no merge can see a partial count.
    analysis->fileGroupCount = groups.size();
    const auto organise = [run, analysis] {
        // The pointer list is dropped before the candidates it points into. The swaps with empties
        // also free their memory.
        std::vector<const Candidate*>().swap(analysis->files);
        std::vector<std::vector<Candidate>>().swap(run->candidates);
        run->fileGroups = std::move(analysis->fileDigests);
        DuplicateScanService::organizeDataForDuplicate(std::move(analysis->folderKeys), run);
    };
    if (groups.empty()) {
        organise();
        return;
    }
    for (const auto& [begin, end] : groups) {
        // Each group is hashed on a global queue. Only the merge of its result touches the
        // analysis.
        platform::dispatch::globalQueue(run->qos)->async([run, analysis, organise, begin = begin, end = end] {
            auto found = std::make_shared<Found>(hashSizeGroup(*run, *analysis, begin, end));
            run->merge(
                run->dispatch,
                [run, analysis, found, organise] {
                    for (auto& [digest, candidate] : *found) analysis->fileDigests[digest].push_back(candidate);
                    // The merge that finishes the last group organises.
                    if (++analysis->fileGroupsFinished != analysis->fileGroupCount) return;
                    organise();
                },
                true);
        });
    }
}

void folderGroupFinish(const std::shared_ptr<Run>& run, const std::shared_ptr<Analysis>& analysis,
                       const std::shared_ptr<FolderGroupResult>& group) {
    // Counted even for a skipped size with no result, so the count can complete.
    ++analysis->folderGroupsFinished;
    if (group && !run->stopped()) {
        for (auto& [key, entry] : group->keys) {
            auto& [records, files] = entry;
            // A key matched by a single folder confirms nothing.
            if (records.size() < 2) continue;
            // A key confirmed in two size groups keeps both lists.
            auto& list = analysis->folderKeys[key];
            list.insert(list.end(), records.begin(), records.end());
            // Files inside confirmed copies are kept out of the file stage.
            analysis->excludedFiles.insert(files.begin(), files.end());
        }
    }
    if (analysis->folderGroupsFinished != analysis->folderGroupCount) return;
    // The last folder group moves progress and starts the file stage on dispatch.
    run->step();
    handleFile(run, analysis);
}

}  // namespace

std::optional<DuplicateScanService::DuplicateKind> DuplicateScanService::duplicateKindFromRawValue(
    std::int64_t rawValue) {
    // Only 0 to 6 map to a kind.
    if (rawValue < 0 || rawValue > 6) return std::nullopt;
    return static_cast<DuplicateKind>(rawValue);
}

std::int64_t DuplicateScanService::limitSize() {
    std::lock_guard lock(statics().mutex);
    return statics().limitSize;
}

void DuplicateScanService::setLimitSize(std::int64_t kilobytes) {
    std::lock_guard lock(statics().mutex);
    // Kilobytes, read by the next scan.
    statics().limitSize = kilobytes;
}

std::map<std::int64_t, std::string> DuplicateScanService::childrenCateogryDict() {
    std::lock_guard lock(statics().mutex);
    return statics().titles;
}

void DuplicateScanService::setChildrenCateogryDict(std::map<std::int64_t, std::string> titles) {
    std::lock_guard lock(statics().mutex);
    statics().titles = std::move(titles);
}

void DuplicateScanService::scanDuplicate(const FeatureInformationPtr& featureInfo, const std::vector<URL>& scanPaths,
                                         const std::string& version, Progress progress, ShowPercent showPercent,
                                         SingleDone singleDone, Done done,
                                         const std::shared_ptr<SerialGCDService>& dispatch, QoS qosClass) {
    log("Start Duplicate FeatureInfo:" + std::to_string(featureInfo->finderID));
    // A version that isProVersion rejects returns without calling done.
    if (!isProVersion(version)) return;
    scanProDuplicate(featureInfo, scanPaths, std::move(progress), std::move(showPercent), std::move(singleDone),
                     std::move(done), dispatch, qosClass);
}

void DuplicateScanService::scanProDuplicate(const FeatureInformationPtr& featureInfo,
                                            const std::vector<URL>& scanPaths, Progress, ShowPercent showPercent,
                                            SingleDone, Done done, const std::shared_ptr<SerialGCDService>& dispatch,
                                            QoS qosClass) {
    const auto generation = startRun(featureInfo->finderID);
    // startRun gives no generation when it refuses a new run, which then returns without done.
    if (!generation) {
        log("DuplicateScanService Scanning");
        return;
    }
    FileHashUnit::shard().scanState = kStart;
    log("DuplicateScanService Start");

    auto run = std::make_shared<Run>();
    run->feature = featureInfo;
    run->finderID = featureInfo->finderID;
    run->generation = *generation;
    run->done = std::move(done);
    run->dispatch = dispatch;
    run->qos = qosClass;
    {
        std::lock_guard lock(statics().mutex);
        // Example: 512 kilobytes gives 524,288 bytes.
        run->limitBytes = statics().limitSize * 1024;
        run->kindTitles = statics().titles;
        run->stageHook = statics().stageHook;
    }
    run->libraryFolders = collectLibraryFolders();
    // A feature with no categories gets no roots and so ends at once with 0.
    run->roots = featureInfo->categoryInfo.empty() ? std::vector<Root>() : collectRoots(scanPaths);
    run->fileSystems = Volumes::fileSystemsByDevice();

    // An empty callback stands in when none is given.
    ShowPercent report = showPercent ? std::move(showPercent) : ShowPercent([](float) {});
    run->ticker = std::make_shared<PercentService>(std::move(report), kTotalSteps, 0.2f);
    setPercentService(run->finderID, run->ticker);
    run->ticker->startTime();
    run->ticker->progressStep();

    // With nothing to walk, the three remaining steps are taken at once, the run is marked ended
    // and done gets 0.
    if (run->roots.empty()) {
        for (int k = 0; k < 3; ++k) run->ticker->progressStep();
        log("DuplicateScanService Finish-0");
        run->ended = true;
        if (finishScan(run->finderID, run->generation) && run->done) run->done(featureInfo, 0);
        return;
    }
    for (const Root& root : run->roots) {
        // Each root walks into its own tables, so walks share no state until their merge.
        platform::dispatch::globalQueue(qosClass)->async([run, root] {
            run->enter("walk");
            auto tables = std::make_shared<WalkTables>();
            walkRoot(*run, root, *tables);
            backTrackingFinish(run, std::move(tables));
        });
    }
}

std::pair<DuplicateScanService::SizeTable, DuplicateScanService::SizeTable> DuplicateScanService::walkCandidates(
    const std::vector<URL>& scanPaths, std::int64_t limitBytes) {
    // A standalone run: never stopped, with no ticker, dispatch or done, and all roots walk into
    // one table.
    Run run;
    run.standalone = true;
    run.limitBytes = limitBytes;
    run.libraryFolders = collectLibraryFolders();
    run.fileSystems = Volumes::fileSystemsByDevice();
    WalkTables tables;
    for (const Root& root : collectRoots(scanPaths)) walkRoot(run, root, tables);
    SizeTable files;
    // Each candidate becomes a file record keyed by its size. Folders come back as walked, not
    // grouped.
    for (const Candidate& candidate : tables.files) {
        DuplicateInfo record(1, candidate.size, URL::fileURL(tables.texts.path(candidate), false), true);
        record.device = static_cast<dev_t>(candidate.device);
        record.inode = static_cast<ino_t>(candidate.inode);
        record.linkCount = candidate.linkCount;
        files[candidate.size].push_back(std::move(record));
    }
    return {std::move(files), std::move(tables.folders)};
}

void DuplicateScanService::setStageHookForTesting(StageHook hook) {
    std::lock_guard lock(statics().mutex);
    statics().stageHook = std::move(hook);
}

void DuplicateScanService::stopDuplicate(const FeatureInformationPtr& featureInfo, const Done& done) {
    log("DuplicateScanService stopDuplicate Supend");
    // Marks the scan ended and calls the given done with 0 itself. The run's own done is not
    // called from here.
    setScanStatus(featureInfo->finderID, ScanState::end);
    if (done) done(featureInfo, 0);
}

DuplicateScanService::FolderDigest DuplicateScanService::getMD5FromFolderPath(const URL& folderURL) {
    // No digest cache: the file system table is read on each call.
    return folderDigest(folderURL.path(), nullptr);
}

// Runs on dispatch, from the last walk's merge.
void DuplicateScanService::analysisDataForDuplicate(SizeTable sizeAndFolderPath, const RunPtr& run) {
    run->enter("folders");
    if (run->stopped()) {
        run->stop();
        return;
    }
    run->step();
    auto analysis = std::make_shared<Analysis>();
    std::size_t count = 0;
    for (const auto& table : run->candidates) count += table.size();
    analysis->files.reserve(count);
    for (const auto& table : run->candidates) {
        for (const Candidate& candidate : table) analysis->files.push_back(&candidate);
    }
    // By size, each size group in walk order.
    std::sort(analysis->files.begin(), analysis->files.end(), [](const Candidate* a, const Candidate* b) {
        if (a->size != b->size) return a->size < b->size;
        if (a->table != b->table) return a->table < b->table;
        return a < b;
    });
    // Without folder groups the file stage starts at once.
    if (sizeAndFolderPath.empty()) {
        handleFile(run, analysis);
        return;
    }
    analysis->folderGroupCount = sizeAndFolderPath.size();
    for (const auto& [size, records] : sizeAndFolderPath) {
        // A grouped folder nested in another grouped folder gets no digests here.
        for (const auto& record : records) analysis->nestedSizes.insert(record.sizeList.begin(), record.sizeList.end());
    }
    // Groups are queued from the largest size down.
    for (auto it = sizeAndFolderPath.rbegin(); it != sizeAndFolderPath.rend(); ++it) {
        auto records = std::make_shared<std::vector<DuplicateInfo>>(std::move(it->second));
        const std::int64_t size = it->first;
        platform::dispatch::globalQueue(run->qos)->async([run, analysis, records, size] {
            std::shared_ptr<FolderGroupResult> group;
            // Skipped sizes still report, with no result.
            if (size >= run->limitBytes && analysis->nestedSizes.count(size) == 0 && !run->stopped()) {
                group = std::make_shared<FolderGroupResult>();
                for (auto& record : *records) {
                    FolderDigest digest = folderDigest(record.path.path(), run.get());
                    if (!digest.complete) continue;
                    // The record's size becomes the real bytes the key covered, replacing the
                    // measure that counted type weights.
                    record.fileSize = digest.total;
                    record.freedSize = digest.freedSize;
                    auto& [list, files] = group->keys[digest.key];
                    list.push_back(record);
                    files.insert(files.end(), digest.files.begin(), digest.files.end());
                }
            }
            // Results merge on dispatch, one block at a time.
            run->merge(run->dispatch, [run, analysis, group] { folderGroupFinish(run, analysis, group); });
        });
    }
}

namespace {

// The result tree of one organisation; every change runs on `queue`.
struct Organisation {
    // A serial queue made for this organisation alone.
    std::shared_ptr<SerialGCDService> queue;
    CategoryInformationPtr result;
    // Only kinds with a title get a category.
    std::map<std::int64_t, CategoryInformationPtr> kinds;  // by kind raw value
    std::size_t groupCount = 0;
    std::size_t groupsMerged = 0;
    std::int64_t fileGroupBytes = 0;
    std::int64_t folderGroupBytes = 0;
};

// Built once and shared by every copy record.
const URLResourceKeySet& copyKeys() {
    // The type description is not kept by the record, and asking for it would sniff every copy.
    static const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                                        URLResourceKey::EffectiveIcon, URLResourceKey::IsDirectory,
                                        URLResourceKey::IsPackage, URLResourceKey::ContentModificationDate};
    return keys;
}

CategoryInformationPtr makeKindCategory(std::int64_t kind, const std::string& title,
                                        const CategoryInformationPtr& parent) {
    auto category = std::make_shared<CategoryInformation>(
        0, kind, title, "", 0, "", static_cast<std::int64_t>(CategoryInfomationKind::Common),
        std::vector<URL>{}, std::vector<FileInformationPtr>{}, parent->featureInfo.lock(), std::any(), 1, false);
    category->parentCategory = parent;
    return category;
}

// Fresh kind categories in ascending key order under `parent`; gives them by kind.
std::map<std::int64_t, CategoryInformationPtr> rebuildKinds(const CategoryInformationPtr& parent,
                                                            const std::map<std::int64_t, std::string>& titles) {
    std::map<std::int64_t, CategoryInformationPtr> kinds;
    // The parent's old kind list is replaced with a fresh one.
    parent->childrenCateogry = std::vector<CategoryInformationPtr>();
    for (const auto& [kind, title] : titles) {
        auto category = makeKindCategory(kind, title, parent);
        parent->childrenCateogry->push_back(category);
        kinds.emplace(kind, std::move(category));
    }
    return kinds;
}

void fileUnder(const std::map<std::int64_t, CategoryInformationPtr>& kinds, std::int64_t kind,
               const FileInformationPtr& group) {
    auto found = kinds.find(kind);
    // A kind with no category is ignored.
    if (found == kinds.end()) return;
    found->second->size += group->size;
    found->second->childrens.push_back(group);
}

std::vector<FileInformationPtr> buildFolderCopies(const std::vector<DuplicateInfo>& records,
                                                  const CategoryInformationPtr& result) {
    std::vector<FileInformationPtr> copies;
    for (const auto& record : records) {
        // A copy's size is the record's fileSize, the total its key covered. Copies that cannot be
        // read are dropped.
        auto copy = DirectoryWalk::getFileInformationFromUrl(record.path, copyKeys(), result, record.fileSize);
        if (!copy) continue;
        // The identity keeps the folder's single-link bytes for sortCategory.
        copy->attachInformation =
            DuplicateScanService::CopyIdentity{record.device, record.inode, record.linkCount, record.freedSize};
        copies.push_back(std::move(copy));
    }
    return copies;
}

std::vector<FileInformationPtr> buildFileCopies(const Run& run, const std::vector<Candidate>& candidates,
                                                const CategoryInformationPtr& result) {
    std::vector<FileInformationPtr> copies;
    for (const Candidate& candidate : candidates) {
        // Passes no size, so each file's size comes from the lookup, and it is also what a deleted
        // copy frees.
        auto copy = DirectoryWalk::getFileInformationFromUrl(URL::fileURL(run.path(candidate), false), copyKeys(),
                                                             result, std::nullopt);
        if (!copy) continue;
        copy->attachInformation = DuplicateScanService::CopyIdentity{static_cast<dev_t>(candidate.device),
                                                                     static_cast<ino_t>(candidate.inode),
                                                                     candidate.linkCount, copy->size};
        copies.push_back(std::move(copy));
    }
    return copies;
}

void mergeGroup(Run& run, Organisation& organisation, const std::vector<FileInformationPtr>& copies,
                const std::vector<std::int64_t>& kinds, bool folders) {
    // A group left with fewer than two copies is dropped. It still counts as merged by the caller.
    if (copies.size() < 2 || run.stopped()) return;
    const auto& result = organisation.result;
    const auto& first = copies.front();
    // The group record is named and iconed after its first copy.
    auto parent = std::make_shared<FileInformation>(
        0, 0, result->finderID(), first->title, first->icon, 0, std::chrono::system_clock::now(),
        URL::fileURL("", false), "", true, false, std::any(), std::vector<FileInformationPtr>{}, result,
        static_cast<std::int64_t>(folders ? FilesKind::Folder : FilesKind::File), 0, nullptr);
    // A group's ID is its position in the result's children.
    parent->setFinderID(static_cast<std::int64_t>(result->childrens.size()));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const auto& copy = copies[i];
        copy->parentFileInfo = parent;
        copy->parentFinderID = folders ? parent->parentFinderID : parent->finderID();
        copy->setFinderID(static_cast<std::int64_t>(i));
        (folders ? organisation.folderGroupBytes : organisation.fileGroupBytes) += copy->size;
        parent->size += copy->size;
        parent->childrens.push_back(copy);
    }
    result->childrens.push_back(parent);
    for (std::int64_t kind : kinds) fileUnder(organisation.kinds, kind, parent);
}

}  // namespace

// Runs on dispatch, from handleFile's organise step.
void DuplicateScanService::organizeDataForDuplicate(KeyTable MD5AndFolderInfo, const RunPtr& run) {
    run->enter("organise");
    if (run->stopped() || run->feature->categoryInfo.empty()) {
        run->stop();
        return;
    }
    auto organisation = std::make_shared<Organisation>();
    organisation->queue = std::make_shared<SerialGCDService>(SerialGCDService::GCDQOS::Default);
    // A fresh category: the one a screen may be showing stays whole until this one replaces it.
    const auto& old = run->feature->categoryInfo.front();
    // The new category copies the old one's fields but starts with no children.
    auto result = std::make_shared<CategoryInformation>(
        old->state.load(), old->finderID(), old->title, old->icon, old->size, old->description, old->kind, old->urls,
        std::vector<FileInformationPtr>{}, old->featureInfo.lock(), old->attachInfomation, old->levelInt,
        old->needRemoveCategory);
    result->parentCategory = old->parentCategory;
    organisation->result = result;
    // Kind titles come from the statics as copied at scan start.
    organisation->kinds = rebuildKinds(result, run->kindTitles);

    struct Group {
        std::vector<Candidate> files;
        std::vector<DuplicateInfo> folders;
    };
    auto groups = std::make_shared<std::vector<Group>>();
    for (auto& [digest, candidates] : run->fileGroups) {
        // Only digests with two or more files become groups. fileGroups is freed right after.
        if (candidates.size() > 1) groups->push_back({std::move(candidates), {}});
    }
    FileGroups().swap(run->fileGroups);
    for (auto& [key, records] : MD5AndFolderInfo) {
        if (records.size() > 1) groups->push_back({{}, std::move(records)});
    }
    // Set before any task is queued.
    organisation->groupCount = groups->size();
    auto finish = [run, organisation] {
        run->finish(organisation->result, organisation->fileGroupBytes + organisation->folderGroupBytes);
    };
    if (groups->empty()) {
        // With no groups, the empty result is still published, through the organisation's queue.
        run->merge(organisation->queue, finish);
        return;
    }
    for (std::size_t index = 0; index < groups->size(); ++index) {
        platform::dispatch::globalQueue(QoS::Default)->async([run, organisation, groups, index, finish] {
            const Group& group = (*groups)[index];
            auto copies = std::make_shared<std::vector<FileInformationPtr>>();
            auto kinds = std::make_shared<std::vector<std::int64_t>>();
            const bool folders = !group.folders.empty();
            // Copies are built on global queues. Only mergeGroup runs on the serial queue.
            if (!run->stopped()) {
                *copies = folders ? buildFolderCopies(group.folders, organisation->result)
                                  : buildFileCopies(*run, group.files, organisation->result);
                // Folder groups go under Other and Folder. File groups use sortFile of their first
                // copy.
                if (folders) {
                    *kinds = {static_cast<std::int64_t>(DuplicateKind::Other),
                              static_cast<std::int64_t>(DuplicateKind::Folder)};
                } else if (copies->size() > 1) {
                    *kinds = sortFile(copies->front());
                }
            }
            run->merge(organisation->queue, [run, organisation, copies, kinds, folders, finish] {
                mergeGroup(*run, *organisation, *copies, *kinds, folders);
                // The merge of the last group publishes the result.
                if (++organisation->groupsMerged == organisation->groupCount) finish();
            });
        });
    }
}

std::vector<std::int64_t> DuplicateScanService::sortFile(const FileInformationPtr& file) {
    std::set<std::int64_t> kinds{static_cast<std::int64_t>(DuplicateKind::File)};
    // Tree entries are lowercased before matching.
    for (std::string entry : ContentTypes::shared().treeForPath(file->url.path())) {
        std::transform(entry.begin(), entry.end(), entry.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // An entry containing "image" gives Picture, but not one with "-image", such as
        // "public.disk-image".
        if (entry.find("image") != std::string::npos && entry.find("-image") == std::string::npos)
            kinds.insert(static_cast<std::int64_t>(DuplicateKind::Picture));
        if (entry.find("movie") != std::string::npos) kinds.insert(static_cast<std::int64_t>(DuplicateKind::Media));
        if (entry.find("document") != std::string::npos)
            kinds.insert(static_cast<std::int64_t>(DuplicateKind::Document));
        if (entry.find("archive") != std::string::npos)
            kinds.insert(static_cast<std::int64_t>(DuplicateKind::Archive));
    }
    // A file that matched nothing else goes under Other as well as File.
    if (kinds.size() == 1) kinds.insert(static_cast<std::int64_t>(DuplicateKind::Other));
    // Kinds come out in ascending order, with File always among them.
    return {kinds.begin(), kinds.end()};
}

// Tidies the category after a clean: drops deleted copies and groups left with fewer than two,
// counts freed bytes, renumbers, resets ticks and rebuilds kind lists.
std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> DuplicateScanService::sortCategory(
    const CategoryInformationPtr& allCategory) {
    std::int64_t deleted = 0;
    std::vector<FileInformationPtr> errorFiles;
    std::string errorText;
    // A null category gives 0 bytes and no errors.
    if (!allCategory) return {0, {}, ""};

    // Bytes are counted as freed: a file with other links only when every link went.
    struct Links {
        std::uint64_t count = 1;
        std::uint64_t deleted = 0;
        std::int64_t size = 0;
    };
    std::unordered_map<InodeKey, Links, InodeKeyHash> links;
    const auto countDeleted = [&deleted, &links](const FileInformationPtr& copy) {
        // Copies with no identity count their whole size.
        const auto* identity = std::any_cast<CopyIdentity>(&copy->attachInformation);
        if (!identity) {
            deleted += copy->size;
        } else if (copy->fileKind == static_cast<std::int64_t>(FilesKind::Folder) || identity->linkCount <= 1) {
            // Folders and single-link files count what their identity says they free.
            deleted += identity->freedSize;
        } else {
            Links& entry = links[{identity->device, identity->inode}];
            // Example: linkCount 3 frees the size only once all three links were deleted here, and
            // two deleted links free nothing.
            entry.count = identity->linkCount;
            entry.size = copy->size;
            entry.deleted += 1;
        }
    };
    const auto wasDeleted = [](const FileInformationPtr& copy) {
        return copy->deleteStatus.load() == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess);
    };

    std::vector<std::size_t> removedGroups;
    for (std::size_t i = 0; i < allCategory->childrens.size(); ++i) {
        const auto& group = allCategory->childrens[i];
        const std::int64_t state = group->state.load();
        // State 1 is a fully ticked group and -1 a partly ticked one. Any other group is left
        // alone.
        if (state != 1 && state != -1) continue;
        // A group keeps the copies that are still there, whether it was fully or partly ticked:
        // a deleted copy left in the list would later pass for the other copy of the last one.
        const std::string separator = state == 1 ? "," : "\n";
        std::vector<FileInformationPtr> kept;
        for (const auto& copy : group->childrens) {
            // The clean removes every copy of a fully ticked group, whatever each copy shows.
            if (state != 1 && copy->state.load() != 1) {
                kept.push_back(copy);
            } else if (wasDeleted(copy)) {
                countDeleted(copy);
            } else {
                // A copy that failed to delete stays in its group and is reported.
                errorFiles.push_back(copy);
                errorText += copy->deleteErrorDesc + separator;
                kept.push_back(copy);
            }
        }
        group->childrens = std::move(kept);
        if (group->childrens.size() < 2) removedGroups.push_back(i);
    }
    // Erased from the back, so the remaining indices stay valid.
    for (auto it = removedGroups.rbegin(); it != removedGroups.rend(); ++it)
        allCategory->childrens.erase(allCategory->childrens.begin() + static_cast<std::ptrdiff_t>(*it));
    for (const auto& [key, entry] : links) {
        if (entry.deleted >= entry.count) deleted += entry.size;
    }

    for (std::size_t i = 0; i < allCategory->childrens.size(); ++i) {
        const auto& group = allCategory->childrens[i];
        group->setFinderID(static_cast<std::int64_t>(i));
        // Every group and copy is unticked, renumbered and resized from its remaining copies.
        group->state = 0;
        group->size = 0;
        for (std::size_t j = 0; j < group->childrens.size(); ++j) {
            const auto& copy = group->childrens[j];
            copy->state = 0;
            copy->parentFinderID = static_cast<std::int64_t>(i);
            copy->setFinderID(static_cast<std::int64_t>(j));
            group->size += copy->size;
        }
    }

    // Kind titles are read from the current statics, not from a run.
    const auto kinds = rebuildKinds(allCategory, childrenCateogryDict());
    std::int64_t total = 0;
    for (const auto& group : allCategory->childrens) {
        total += group->size;
        if (group->childrens.empty()) continue;
        const auto& first = group->childrens.front();
        if (first->fileKind == static_cast<std::int64_t>(FilesKind::Folder)) {
            fileUnder(kinds, static_cast<std::int64_t>(DuplicateKind::Other), group);
            fileUnder(kinds, static_cast<std::int64_t>(DuplicateKind::Folder), group);
        } else {
            for (std::int64_t kind : sortFile(first)) fileUnder(kinds, kind, group);
        }
    }
    allCategory->size = total;
    return {deleted, std::move(errorFiles), std::move(errorText)};
}

// A test scan: lists the direct children of the scan paths and runs getListFromUrls on each from a
// global queue, logging to syslog when all have reported. done is never called.
void DuplicateScanService::scanTestAProDuplicate(const FeatureInformationPtr& featureInfo,
                                                 const std::vector<URL>& scanPaths, Progress progress,
                                                 ShowPercent showPercent, SingleDone, Done,
                                                 const std::shared_ptr<SerialGCDService>& dispatch) {
    // The type description is left out: records do not keep it, and asking would sniff every file.
    const URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize,
                                 URLResourceKey::EffectiveIcon, URLResourceKey::IsRegularFile,
                                 URLResourceKey::IsDirectory,   URLResourceKey::IsPackage,
                                 URLResourceKey::Path};
    // Example: a limit of 512 gives 524,288 bytes.
    const std::int64_t limit = limitSize() * 1024;
    std::vector<URL> children;
    for (const URL& url : scanPaths) {
        DirectoryEnumerator enumerator(withoutTrailingSlashes(url.path()), kListing);
        while (const auto* entry = enumerator.next()) children.push_back(URL::fileURL(entry->path, entry->isDirectory()));
    }
    // Nothing starts without children or a category.
    if (children.empty() || featureInfo->categoryInfo.empty()) return;

    struct Count {
        std::size_t finished = 0;  // changed only in runs on `dispatch`
        std::size_t total = 0;
    };
    auto count = std::make_shared<Count>();
    count->total = children.size();
    Filter filter = [limit](const URLResourceValues& values, DirectoryEnumerator* enumerator) {
        // A missing directory flag counts as a directory. Files of at least the limit are kept.
        if (!values.isDirectory.value_or(true)) return values.fileSize.value_or(0) >= limit;
        if (!values.path) return false;
        const std::string type = ContentTypes::shared().identifierForFile(*values.path, true, false, false);
        // Directories are never kept themselves. Those whose type lacks "public.folder" have their
        // contents skipped.
        if (type.find("public.folder") == std::string::npos && enumerator) enumerator->skipDescendants();
        return false;
    };
    auto singleDones = [dispatch, count](RecordsMap, TotalsMap) {
        // Each child's report is counted on dispatch, and the records and totals are ignored.
        dispatch->globalThrowFailSafetyRunRetrying(
            [count] {
                if (++count->finished == count->total) syslog(LOG_INFO, "%s", "QVTest Scan Done");
            },
            [](JThreadSatefy::THREADRUNERROR) {});
    };
    Progress reportProgress = progress ? std::move(progress) : Progress([](const std::string&, std::int64_t) {});
    ShowPercent reportPercent = showPercent ? std::move(showPercent) : ShowPercent([](float) {});
    const CategoryInformationPtr category = featureInfo->categoryInfo.front();
    for (const URL& child : children) {
        platform::dispatch::globalQueue(QoS::Default)->async(
            [featureInfo, child, keys, reportProgress, reportPercent, filter, singleDones, dispatch, category] {
                getListFromUrls(featureInfo, {child}, 0, keys, EnumerationOptions::None, featureInfo->finderID,
                                reportProgress, reportPercent, filter, singleDones, dispatch, category, false);
            });
    }
}

namespace {

// A Duplicate clean tidies its category through sortCategory.
[[maybe_unused]] const bool registeredRegrouper = [] {
    // Runs at static initialisation: registers the Duplicate regrouper, which wraps sortCategory's
    // bytes, error files and error text into a RegroupResult.
    CleanRegroupers::update([](CleanRegroupers& regroupers) {
        regroupers.duplicate = [](const CategoryInformationPtr& category) {
            auto [bytes, errorFiles, errorText] = DuplicateScanService::sortCategory(category);
            RegroupResult result;
            result.deleteSize = bytes;
            result.errorFiles = std::move(errorFiles);
            result.errorText = std::move(errorText);
            return result;
        };
    });
    return true;
}();

}  // namespace

}  // namespace kelvra
