#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <map>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileInformation.h"
#include "engine/core/ScanFilesInformation.h"
#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// The directory walk, size measurement and record builders every scanner inherits through
// SuperScanService. All members are static and keep no state of their own; they read the scan
// state and the record defaults of SuperScanService.
class DirectoryWalk {
public:
    using URL = platform::foundation::URL;
    using EnumerationOptions = platform::foundation::EnumerationOptions;
    using DirectoryEnumerator = platform::foundation::DirectoryEnumerator;

    // One item the filter kept: its plain path and size in bytes.
    using Progress = std::function<void(const std::string& path, std::int64_t size)>;
    using ShowPercent = std::function<void(float)>;
    // Called on the root's worker thread with the item's values and the enumerator (none for a root
    // that is a single file); may call skipDescendants() on the enumerator.
    using Filter = std::function<bool(const URLResourceValues& values, DirectoryEnumerator* enumerator)>;
    // An enumeration error (an unreadable folder); answering false ends that root's enumeration.
    using ErrorHandle = std::function<bool(const URL& url, int error)>;
    using RootDone = std::function<void(const ScanFilesInformationPtr& totals, std::vector<FileInformationPtr> records)>;
    using RecordsMap = std::map<URL, std::vector<FileInformationPtr>>;
    using TotalsMap = std::map<URL, ScanFilesInformationPtr>;
    using Done = std::function<void(RecordsMap records, TotalsMap totals)>;

    // Walks every root on a global queue (default quality of service), one job per entry of `urls`,
    // and merges each root's result through `dispatchQueue` under its mutex. When the last root is
    // merged, calls `showPercent` with 1.0 and then `done`, once, on `dispatchQueue`'s thread.
    // `progress` is called on the main queue once per kept item, a root's calls before its merge.
    // With an empty `urls` nothing happens and no callback is called.
    static void getListFromUrls(const FeatureInformationPtr& featureInfo, const std::vector<URL>& urls,
                                std::int64_t state, const URLResourceKeySet& propertiesForKey,
                                EnumerationOptions enumOptions, std::int64_t scanID, Progress progress,
                                ShowPercent showPercent, Filter filterFunc, Done done,
                                const std::shared_ptr<threadloom::SerialGCDService>& dispatchQueue,
                                const CategoryInformationPtr& categoryInfo, bool isContainZeroItem = false);

    // Walks one root on the calling thread and calls `done` exactly once before returning.
    static void getListFromUrl(const FeatureInformationPtr& featureInfo, const URL& url, std::int64_t state,
                               const URLResourceKeySet& propertiesForKey, EnumerationOptions enumOptions,
                               std::int64_t scanID, const ErrorHandle& errorHandle, const Filter& filterFunc,
                               const Progress& progress, const RootDone& done,
                               const CategoryInformationPtr& categoryInfo, bool isContainZeroItem = false);

    // A file's lstat size; for any other kind the sum of the regular files below the URL, hidden
    // ones and package contents included. Links are never followed, not even at the URL itself.
    static std::int64_t calculateSize(const URL& url, std::int64_t kind);
    // As calculateSize, giving 0 as soon as the scan of `finderID` is suspended.
    static std::int64_t appCalculateSize(const URL& url, std::int64_t kind, std::int64_t finderID);

    static FileInformationPtr getFileInformationFromUrl(const URL& url, const URLResourceKeySet& propertiesForKey,
                                                        const CategoryInformationPtr& categoryInfo,
                                                        std::optional<std::int64_t> inputSize);
    static FileInformationPtr getFileInformationFromUrl(const URL& url, const URLResourceKeySet& propertiesForKey,
                                                        std::optional<std::int64_t> inputSize);

    // The size of a package (an application bundle): its contents measured as calculateSize does.
    static std::int64_t getPackageSizeFromTerminal(const URL& url);

    // Every whole match of `pattern` in `str`, ignoring case; empty for a pattern that does not compile.
    static std::vector<std::string> regexGetSub(const std::string& pattern, const std::string& str);

    static std::vector<CategoryInformationPtr> largeAndOldFileFilterAllFile(
        const std::vector<CategoryInformationPtr>& category);

    // The record's may-be-deleted rule: the process may remove the item and no other account owns it.
    static bool canDeleteItem(const std::string& path);

    // Waits between attempts of a merge whose guarded run failed (500 ms; tests shorten it), and
    // the number of attempts after which the merge runs without the mutex on the serial queue.
    static void setMergeRetryForTesting(std::chrono::milliseconds delay, int attempts);
};

}  // namespace kelvra
