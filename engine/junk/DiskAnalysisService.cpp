#include "engine/junk/DiskAnalysisService.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "platform/dispatch/Dispatch.h"

namespace kelvra {

using platform::foundation::URL;

namespace {

struct Entry {
    std::string name;
    bool isDirectory = false;
    bool hasSize = false;
    std::int64_t size = 0;
    bool deletable = false;
};

// Whether the current user may remove entries of the folder open as `fd` (write and search on it;
// in a sticky folder only the owner of the entry or of the folder).
struct FolderAccess {
    bool writable = false;
    bool sticky = false;
    uid_t owner = 0;

    static FolderAccess of(int fd) {
        FolderAccess access;
        struct stat folder {};
        if (::fstat(fd, &folder) != 0) return access;
        access.writable = ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
        access.sticky = (folder.st_mode & S_ISVTX) != 0;
        access.owner = folder.st_uid;
        return access;
    }
    bool allows(uid_t entryOwner) const {
        if (!writable) return false;
        uid_t self = ::geteuid();
        return self == 0 || !sticky || entryOwner == self || owner == self;
    }
};

// Lists a folder alone (hidden entries included, links not followed), in name order so trees
// come out the same on every file system. An unlistable folder gives nothing.
std::vector<Entry> listFolder(const std::string& path) {
    std::vector<Entry> entries;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return entries;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    FolderAccess access = FolderAccess::of(fd);
    while (dirent* item = ::readdir(dir)) {
        std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        Entry entry;
        entry.name = std::string(name);
        struct stat status {};
        if (::fstatat(fd, item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isDirectory = S_ISDIR(status.st_mode);
            entry.hasSize = true;
            entry.size = static_cast<std::int64_t>(status.st_size);
            entry.deletable = access.allows(status.st_uid);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

FileInformationPtr makeNode(const std::string& path, const std::string& title, bool isDirectory, std::int64_t size,
                            bool canDelete) {
    return std::make_shared<FileInformation>(0, 0, 0, title, "", size, std::chrono::system_clock::now(),
                                             URL::fileURL(path, isDirectory), "", canDelete, true, std::any(),
                                             std::vector<FileInformationPtr>{}, nullptr,
                                             static_cast<std::int64_t>(FilesKind::File), 0, nullptr);
}

struct Run {
    std::int64_t finderID;
    std::uint64_t generation;
    SuperScanService::ProgressCallback progress;

    bool stopped() const {
        return SuperScanService::isSuspended(finderID) || !SuperScanService::isLatest(finderID, generation);
    }
};

// Builds and measures the subtree of `node` (a folder) on the calling thread.
void analyse(const Run& run, const FileInformationPtr& node, const std::string& path) {
    if (run.stopped()) return;
    if (run.progress) run.progress(SuperScanService::handleStringToString(path), 0);
    for (auto& entry : listFolder(path)) {
        std::string itemPath = childPath(path, entry.name);
        if (entry.isDirectory) {
            auto child = makeNode(itemPath, entry.name, true, 0, entry.deletable);
            analyse(run, child, itemPath);
            node->size += child->size;
            node->childrens.push_back(std::move(child));
        } else if (entry.hasSize) {
            node->size += entry.size;
            node->childrens.push_back(makeNode(itemPath, entry.name, false, entry.size, entry.deletable));
        }
    }
}

// Pre-order numbering from 1 below the root, with back links and levels.
void numberTree(const FileInformationPtr& root) {
    root->state = 0;
    std::int64_t next = 1;
    std::vector<FileInformationPtr> stack(root->childrens.rbegin(), root->childrens.rend());
    for (auto& child : stack) child->parentFileInfo = root;
    while (!stack.empty()) {
        auto node = std::move(stack.back());
        stack.pop_back();
        auto parent = node->parentFileInfo.lock();
        node->state = 0;
        node->parentFinderID = parent ? parent->finderID() : 0;
        node->levelInt = parent ? parent->levelInt + 1 : 1;
        node->setFinderID(next++);
        for (auto it = node->childrens.rbegin(); it != node->childrens.rend(); ++it) {
            (*it)->parentFileInfo = node;
            stack.push_back(*it);
        }
    }
}

// Removes `path` and the empty folders below it, deepest first; a folder still holding a file stays.
void removeEmptyFolders(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
    for (const auto& entry : listFolder(path))
        if (entry.isDirectory) removeEmptyFolders(childPath(path, entry.name));
    ::rmdir(path.c_str());
}

struct Pruning {
    std::int64_t bytes = 0;
    std::vector<FileInformationPtr> failed;
    std::string text;
};

bool deleted(const FileInformationPtr& node) {
    return node->deleteStatus.load() == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess);
}

// Prunes the children of `node`; returns the bytes removed below it. `ticked` is true inside a
// ticked folder, whose children count as ticked whatever their own state says.
std::int64_t prune(const FileInformationPtr& node, bool ticked, Pruning& result) {
    std::int64_t removedBelow = 0;
    std::vector<FileInformationPtr> kept;
    for (const auto& child : node->childrens) {
        std::int64_t state = child->state.load();
        bool childTicked = ticked || state == 1;
        bool removed = false;
        if (childTicked && deleted(child)) {
            removed = true;
        } else if (!child->childrens.empty() && (childTicked || state == -1)) {
            std::int64_t freed = prune(child, childTicked, result);
            child->size -= freed;
            removedBelow += freed;
            if (childTicked && child->childrens.empty()) {
                removed = true;
                if (child->canDelete) removeEmptyFolders(child->url.path());
            } else {
                child->state = 0;
            }
        } else if (childTicked) {
            result.failed.push_back(child);
            result.text += child->deleteErrorDesc + "\n";
            child->state = 0;
        }
        if (removed)
            removedBelow += child->size;
        else
            kept.push_back(child);
    }
    node->childrens = std::move(kept);
    return removedBelow;
}

}  // namespace

void DiskAnalysisService::scanDiskAnalysisService(const FeatureInformationPtr& featureInfo, const URL& scanPath,
                                                  const std::string& version, ProgressCallback progress,
                                                  ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                                  AnalysisDone done,
                                                  const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    if (!isProVersion(version)) return;
    scanProDiskAnalysis(featureInfo, scanPath, std::move(progress), std::move(showPercent), std::move(singleDone),
                        std::move(done), dispatch);
}

void DiskAnalysisService::scanProDiskAnalysis(const FeatureInformationPtr& featureInfo, const URL& scanPath,
                                              ProgressCallback progress, ShowPercentCallback showPercent,
                                              SingleDoneCallback, AnalysisDone done,
                                              const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    auto generation = startRun(featureInfo->finderID);
    if (!generation) {
        LogService::shard().log(LogService::LogLevel::Info, "scanDiskAnalysisService Scanning");
        return;
    }
    auto run = std::make_shared<Run>(Run{featureInfo->finderID, *generation, std::move(progress)});
    std::string rootPath = scanPath.path();
    std::string rootTitle = scanPath.lastPathComponent();
    auto root = makeNode(rootPath, rootTitle, true, 0, true);
    root->parentFinderID = -1;
    root->setFinderID(0);
    std::vector<Entry> entries = listFolder(rootPath);
    if (showPercent) showPercent(1.0f / 3.0f);

    // Touched only on `dispatch`.
    auto finishedCount = std::make_shared<std::size_t>(0);
    std::size_t total = entries.size();
    auto finish = [run, root, featureInfo, showPercent, done] {
        if (!finishScan(run->finderID, run->generation, true)) return;
        if (showPercent) showPercent(2.0f / 3.0f);
        numberTree(root);
        if (showPercent) showPercent(1.0f);
        auto category = std::make_shared<CategoryInformation>(
            0, 0, "All", "", root->size, "", static_cast<std::int64_t>(CategoryInfomationKind::AnalysisDisk),
            std::vector<URL>{}, std::vector<FileInformationPtr>{root}, featureInfo, std::any(), 0, false);
        featureInfo->categoryInfo.push_back(category);
        if (done) done(featureInfo, root->size);
    };
    auto merge = [dispatch, root, finishedCount, total, finish](FileInformationPtr node) {
        dispatch->globalThrowFailSafetyRunRetrying(
            [root, node, finishedCount, total, finish] {
                if (node) {
                    root->size += node->size;
                    root->childrens.push_back(node);
                }
                if (++*finishedCount == total) finish();
            },
            {});
    };
    if (entries.empty()) {
        dispatch->globalRun(finish);
        return;
    }
    for (auto& entry : entries) {
        std::string path = childPath(rootPath, entry.name);
        if (entry.isDirectory) {
            platform::dispatch::globalQueue()->async([run, merge, path, entry] {
                auto node = makeNode(path, entry.name, true, 0, entry.deletable);
                analyse(*run, node, path);
                merge(node);
            });
        } else {
            merge(entry.hasSize ? makeNode(path, entry.name, false, entry.size, entry.deletable) : nullptr);
        }
    }
}

void DiskAnalysisService::stopDsikAnalysis(const FeatureInformationPtr& featureInfo, const AnalysisDone& done) {
    LogService::shard().log(LogService::LogLevel::Info, "DiskAnalysisService stopDiskAnalysis Supend");
    setScanStatus(featureInfo->finderID, ScanState::suspend);
    if (done) done(featureInfo, 0);
}

std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> DiskAnalysisService::sortCategory(
    const CategoryInformationPtr& category) {
    Pruning result;
    if (category && !category->childrens.empty()) {
        const auto& root = category->childrens.front();
        std::int64_t freed = prune(root, root->state.load() == 1, result);
        root->size -= freed;
        result.bytes = freed;
    }
    return {result.bytes, std::move(result.failed), std::move(result.text)};
}

}  // namespace kelvra
