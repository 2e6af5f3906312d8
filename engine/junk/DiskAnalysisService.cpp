#include "engine/junk/DiskAnalysisService.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Group.h"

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
    uid_t self = ::geteuid();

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

FileInformationPtr makeNode(const std::string& path, const std::string& title, bool isDirectory,
                            std::int64_t size, bool canDelete) {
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

// A measured subtree below one top-level entry, kept compact while it is built: a full tree may
// hold millions of nodes, and records are only made once their numbers are known.
struct Subtree {
    static constexpr std::uint32_t kNoParent = UINT32_MAX;
    struct Node {
        std::uint32_t nameOffset = 0;  // into `names`
        std::uint32_t nameLength = 0;
        std::uint32_t parent = kNoParent;  // index in `nodes`; none for the top node
        std::uint32_t childCount = 0;
        bool isDirectory = false;
        bool deletable = false;
        std::int64_t size = 0;
    };
    std::string topPath;
    std::string names;
    std::vector<Node> nodes;  // pre-order, each folder's children in name order

    std::string_view name(const Node& node) const {
        return {names.data() + node.nameOffset, node.nameLength};
    }
    std::uint32_t add(std::string_view name, std::uint32_t parent, bool isDirectory, bool deletable,
                      std::int64_t size) {
        Node node;
        node.nameOffset = static_cast<std::uint32_t>(names.size());
        node.nameLength = static_cast<std::uint32_t>(name.size());
        node.parent = parent;
        node.isDirectory = isDirectory;
        node.deletable = deletable;
        node.size = size;
        names.append(name);
        if (parent != kNoParent) nodes[parent].childCount += 1;
        nodes.push_back(node);
        return static_cast<std::uint32_t>(nodes.size() - 1);
    }
};

// Reads the names of the folder open as `fd` with their entry types, through a buffer kept per
// thread (a directory stream would allocate one per folder).
template <typename Visit>
void readEntries(int fd, Visit&& visit) {
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
        const long read = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (read <= 0) return;
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            visit(entry->d_name, name, entry->d_type);
        }
    }
}

// Lists the folder at `path` (open as `fd`, which it closes; -1 when it could not be opened) into
// `tree` below node `index`, each sub-folder measured in full. Links are never followed; an entry
// that cannot be looked at is left out, a folder that cannot be opened stays empty.
void measureFolder(const Run& run, Subtree& tree, std::uint32_t index, int fd, std::string& path) {
    if (run.stopped()) {
        if (fd >= 0) ::close(fd);
        return;
    }
    if (run.progress) run.progress(SuperScanService::handleStringToString(path), 0);
    if (fd < 0) return;
    const FolderAccess access = FolderAccess::of(fd);
    struct Item {
        std::uint32_t nameOffset;
        std::uint32_t nameLength;
        bool isDirectory;
        bool deletable;
        bool looked;  // stat taken (files and what the entry type did not tell)
        std::int64_t size;
    };
    std::vector<Item> items;
    std::string names;
    readEntries(fd, [&](const char* nameText, std::string_view name, unsigned char type) {
        Item item{static_cast<std::uint32_t>(names.size()),
                  static_cast<std::uint32_t>(name.size()),
                  false,
                  false,
                  false,
                  0};
        names.append(name);
        if (type == DT_DIR) {
            // A folder's own size is not counted and its owner is read when it is opened below.
            item.isDirectory = true;
        } else {
            struct stat status {};
            if (::fstatat(fd, nameText, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
            item.isDirectory = S_ISDIR(status.st_mode);
            item.size = item.isDirectory ? 0 : static_cast<std::int64_t>(status.st_size);
            item.deletable = access.allows(status.st_uid);
            item.looked = true;
        }
        items.push_back(item);
    });
    ::close(fd);
    const auto nameOf = [&names](const Item& item) {
        return std::string_view(names.data() + item.nameOffset, item.nameLength);
    };
    std::sort(items.begin(), items.end(),
              [&](const Item& a, const Item& b) { return nameOf(a) < nameOf(b); });

    const std::size_t pathLength = path.size();
    for (Item& item : items) {
        const std::string_view name = nameOf(item);
        if (!item.isDirectory) {
            tree.nodes[index].size += item.size;
            tree.add(name, index, false, item.deletable, item.size);
            continue;
        }
        if (path.back() != '/') path.push_back('/');
        path.append(name);
        int child = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status {};
        if (child >= 0 ? ::fstat(child, &status) == 0 : ::lstat(path.c_str(), &status) == 0) {
            if (!item.looked && !S_ISDIR(status.st_mode)) {
                // Replaced by something else since it was listed: taken as it is now.
                if (child >= 0) ::close(child);
                const std::int64_t size = static_cast<std::int64_t>(status.st_size);
                tree.nodes[index].size += size;
                tree.add(name, index, false, access.allows(status.st_uid), size);
            } else {
                const std::uint32_t node = tree.add(name, index, true, access.allows(status.st_uid), 0);
                measureFolder(run, tree, node, child, path);
                tree.nodes[index].size += tree.nodes[node].size;
            }
        } else if (child >= 0) {
            ::close(child);
        }
        path.resize(pathLength);
    }
}

std::shared_ptr<Subtree> measureTopFolder(const Run& run, const std::string& path, const std::string& name,
                                          bool deletable) {
    auto tree = std::make_shared<Subtree>();
    tree->topPath = path;
    tree->add(name, Subtree::kNoParent, true, deletable, 0);
    std::string walkPath = path;
    measureFolder(run, *tree, 0, ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                  walkPath);
    return tree;
}

// Makes the records of `tree`, numbered in pre-order from `firstID`, below `root`, and returns
// the top record. One pass: the records' identities are derived once, with their final numbers.
FileInformationPtr makeRecords(const Subtree& tree, const FileInformationPtr& root, std::int64_t firstID) {
    const auto now = std::chrono::system_clock::now();
    struct Open {
        std::uint32_t index;
        FileInformationPtr record;
        std::string url;  // the folder's URL text, ending in "/"
    };
    std::vector<Open> open;
    FileInformationPtr top;
    std::string url;
    for (std::uint32_t index = 0; index < tree.nodes.size(); ++index) {
        const Subtree::Node& node = tree.nodes[index];
        while (!open.empty() && open.back().index != node.parent) open.pop_back();
        const FileInformationPtr& parent = open.empty() ? root : open.back().record;
        const std::string_view name = tree.name(node);
        if (open.empty()) {
            url = URL::fileURL(tree.topPath, node.isDirectory).absoluteString();
        } else {
            url = open.back().url;
            url += URL::percentEncodePath(std::string(name));
            if (node.isDirectory) url.push_back('/');
        }
        std::optional<URL> itemURL = URL::parse(url);
        auto record = std::make_shared<FileInformation>(
            0, firstID + index, parent->finderID(), std::string(name), "", node.size, now,
            itemURL ? std::move(*itemURL) : URL(), "", node.deletable, true, std::any(),
            std::vector<FileInformationPtr>{}, nullptr, static_cast<std::int64_t>(FilesKind::File),
            parent->levelInt + 1, parent);
        record->childrens.reserve(node.childCount);
        if (open.empty()) {
            top = record;
        } else {
            parent->childrens.push_back(record);
        }
        if (node.isDirectory && node.childCount > 0) open.push_back({index, record, url});
    }
    return top;
}

// Makes every subtree's records, numbered in pre-order from 1 across the subtrees in their order,
// in parallel, and hangs them below `root` in that order.
void makeTree(const FileInformationPtr& root, std::vector<std::shared_ptr<Subtree>>& subtrees) {
    root->state = 0;
    std::vector<std::int64_t> firstIDs(subtrees.size());
    std::int64_t next = 1;
    std::size_t total = 0;
    for (std::size_t k = 0; k < subtrees.size(); ++k) {
        firstIDs[k] = next;
        next += static_cast<std::int64_t>(subtrees[k]->nodes.size());
        total += subtrees[k]->nodes.size();
    }
    std::vector<FileInformationPtr> tops(subtrees.size());
    // Runs of neighbouring subtrees, each large enough to be worth a job of its own.
    const std::size_t chunk = std::max<std::size_t>(4096, total / 64);
    platform::dispatch::Group group;
    for (std::size_t begin = 0; begin < subtrees.size();) {
        std::size_t end = begin;
        std::size_t nodes = 0;
        while (end < subtrees.size() && (end == begin || nodes < chunk))
            nodes += subtrees[end++]->nodes.size();
        group.async(platform::dispatch::globalQueue(), [&, begin, end] {
            for (std::size_t k = begin; k < end; ++k) {
                tops[k] = makeRecords(*subtrees[k], root, firstIDs[k]);
                subtrees[k].reset();
            }
        });
        begin = end;
    }
    group.wait();
    root->childrens = std::move(tops);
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

void DiskAnalysisService::scanDiskAnalysisService(
    const FeatureInformationPtr& featureInfo, const URL& scanPath, const std::string& version,
    ProgressCallback progress, ShowPercentCallback showPercent, SingleDoneCallback singleDone,
    AnalysisDone done, const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    if (!isProVersion(version)) return;
    scanProDiskAnalysis(featureInfo, scanPath, std::move(progress), std::move(showPercent),
                        std::move(singleDone), std::move(done), dispatch);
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
    auto subtrees = std::make_shared<std::vector<std::shared_ptr<Subtree>>>();
    std::size_t total = entries.size();
    auto finish = [run, root, subtrees, featureInfo, showPercent, done] {
        if (!finishScan(run->finderID, run->generation, true)) return;
        if (showPercent) showPercent(2.0f / 3.0f);
        makeTree(root, *subtrees);
        if (showPercent) showPercent(1.0f);
        auto category = std::make_shared<CategoryInformation>(
            0, 0, "All", "", root->size, "", static_cast<std::int64_t>(CategoryInfomationKind::AnalysisDisk),
            std::vector<URL>{}, std::vector<FileInformationPtr>{root}, featureInfo, std::any(), 0, false);
        featureInfo->categoryInfo.push_back(category);
        if (done) done(featureInfo, root->size);
    };
    auto merge = [dispatch, root, subtrees, finishedCount, total, finish](std::shared_ptr<Subtree> tree) {
        dispatch->globalThrowFailSafetyRunRetrying(
            [root, tree, subtrees, finishedCount, total, finish] {
                if (tree) {
                    root->size += tree->nodes.front().size;
                    subtrees->push_back(tree);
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
                merge(measureTopFolder(*run, path, entry.name, entry.deletable));
            });
        } else if (entry.hasSize) {
            auto tree = std::make_shared<Subtree>();
            tree->topPath = path;
            tree->add(entry.name, Subtree::kNoParent, false, entry.deletable, entry.size);
            merge(std::move(tree));
        } else {
            merge(nullptr);
        }
    }
}

void DiskAnalysisService::stopDsikAnalysis(const FeatureInformationPtr& featureInfo,
                                           const AnalysisDone& done) {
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
