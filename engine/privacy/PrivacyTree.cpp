/*
 * Builds the nodes of the privacy result tree: source categories, kind nodes that hang under a
 * category, and trace or local-storage records that hang under a kind node. It also gives the path
 * tests and the folder listing the source scans use. Categories and kind nodes are plain shared
 * objects, while trace records come from the record arena, so the many records of one scan are
 * allocated there. Every record points back to both its category and its kind node, and a kind
 * node's parent number is its category's finderID.
 */
#include "engine/privacy/PrivacyTree.h"

#include <sys/stat.h>

#include <chrono>

#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/core/RecordArena.h"
#include "platform/foundation/DirectoryEnumerator.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::URL;

CategoryInformationPtr PrivacyTree::makeSourceCategory(const FeatureInformationPtr& feature, const std::string& title,
                                                       const ImageName& icon,
                                                       PrivacyScanService::PrivacyStatusInfo source) {
    // The category starts with no URLs, no files and an empty attachment; its description is read
    // from the shared table, under the table's mutex, at the moment the category is made.
    return std::make_shared<CategoryInformation>(0, 0, title, icon, 0,
                                                 PrivacyScanService::PrivacyDescDict().description(source),
                                                 static_cast<std::int64_t>(CategoryInfomationKind::Privacy),
                                                 std::vector<URL>{}, std::vector<FileInformationPtr>{}, feature,
                                                 std::any(), 0, false);
}

// Each enumerator gives a fixed English title; the empty string after the switch is reached only
// by a value outside the enumeration, such as one made by a cast.
std::string PrivacyTree::kindTitle(BrowserOperationStatus kind) {
    switch (kind) {
        case BrowserOperationStatus::Visit: return "Visit History";
        case BrowserOperationStatus::Download: return "Download History";
        case BrowserOperationStatus::DownloadFile: return "Download File History";
        case BrowserOperationStatus::LastTab: return "Last Tabs";
        case BrowserOperationStatus::AutoValue: return "Auto Fills Value";
        case BrowserOperationStatus::LocalStorage: return "LocalStorage";
        case BrowserOperationStatus::Cookies: return "Cookies";
        case BrowserOperationStatus::Search: return "Search History";
        case BrowserOperationStatus::LoginHistory: return "Login History";
    }
    return std::string();
}

FileInformationPtr PrivacyTree::makeKindNode(const CategoryInformationPtr& category, BrowserOperationStatus kind,
                                             std::int64_t finderID, const URL& store, std::int64_t fileKind,
                                             const ImageName& icon) {
    // The kind itself becomes the node's attachment, and the node's date is the time it is made,
    // not a time read from the store; `store` is the file the node's records come from.
    return std::make_shared<FileInformation>(0, finderID, category->finderID(), kindTitle(kind), icon, 0,
                                             std::chrono::system_clock::now(), store, "", true, false, kind,
                                             std::vector<FileInformationPtr>{}, category, fileKind, 0, nullptr);
}

FileInformationPtr PrivacyTree::makeTraceRecord(const CategoryInformationPtr& category, const FileInformationPtr& node,
                                                std::int64_t finderID, std::string title, Date date, URL url,
                                                std::any key, std::int64_t fileKind, std::int64_t levelInt) {
    // Title, URL and key are taken by value and moved into the record; the key is whatever value
    // or key struct the source scan chose to find the row again.
    return makeArenaShared<FileInformation>(0, finderID, 0, std::move(title), "", 0, date, std::move(url), "", true,
                                            false, std::move(key), std::vector<FileInformationPtr>{}, category,
                                            fileKind, levelInt, node);
}

FileInformationPtr PrivacyTree::makeLocalStorageRecord(const CategoryInformationPtr& category,
                                                       const FileInformationPtr& node, const std::string& path,
                                                       bool withCreationDate) {
    // CreationDate is requested only when the caller asks for it, so sources that show no creation
    // date skip that lookup.
    URLResourceKeySet keys{URLResourceKey::LocalizedName, URLResourceKey::FileSize, URLResourceKey::EffectiveIcon,
                           URLResourceKey::IsDirectory, URLResourceKey::IsPackage};
    if (withCreationDate) keys.insert(URLResourceKey::CreationDate);
    FileInformationPtr record = SuperScanService::getFileInformationFromUrl(URL::fileURL(path), keys, std::nullopt);
    // A null result means the item could not be read; it is passed on as null so the caller leaves
    // the item out.
    if (!record) return nullptr;
    // The reader's record is re-parented under the kind node at level 1, replacing any parent
    // fields the reader set.
    record->parentFinderID = node->finderID();
    record->levelInt = 1;
    record->parentCategoryInfo = category;
    record->parentFileInfo = node;
    return record;
}

std::vector<std::string> PrivacyTree::listFolder(const std::string& path) {
    std::vector<std::string> paths;
    // The listing takes direct children only, does not enter packages and skips hidden entries; a
    // folder that cannot be opened yields no entries.
    DirectoryEnumerator enumerator(path, EnumerationOptions::DirectChildrenOnly |
                                             EnumerationOptions::SkipPackageContents | EnumerationOptions::SkipHidden);
    while (const DirectoryEnumerator::Entry* entry = enumerator.next()) paths.push_back(entry->path);
    return paths;
}

bool PrivacyTree::exists(const std::string& path) {
    struct stat status {};
    // lstat judges a symbolic link itself, so a link to a missing target still counts as existing;
    // an empty path returns false without a system call.
    return !path.empty() && ::lstat(path.c_str(), &status) == 0;
}

bool PrivacyTree::isRegularFile(const std::string& path) {
    struct stat status {};
    // Because lstat does not follow links, a link to a file is not a regular file here.
    return !path.empty() && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool PrivacyTree::isFolder(const std::string& path) {
    struct stat status {};
    // Likewise a link to a folder is not a folder here, so callers never walk through a link.
    return !path.empty() && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace kelvra
