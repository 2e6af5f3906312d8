#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileInformation.h"
#include "engine/core/SuperScanService.h"
#include "platform/dispatch/QoS.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// Finds files and folders whose content occurs more than once below the chosen paths and files
// them as groups under the feature's first category. Stages: a walk that keeps candidates by size
// without reading content, folder groups confirmed by a key over their files' digests, file groups
// confirmed by whole-file MD5, and the organisation of the result tree.
class DuplicateScanService : public SuperScanService {
public:
    enum class DuplicateKind : int { File = 0, Folder = 1, Document = 2, Media = 3, Picture = 4, Other = 5, Archive = 6 };
    static std::optional<DuplicateKind> duplicateKindFromRawValue(std::int64_t rawValue);

    // A candidate folder as the walk keeps it (and a candidate file as walkCandidates gives it).
    struct DuplicateInfo {
        DuplicateInfo(std::int64_t fileNumSum, std::int64_t fileSize, URL path, bool fileOrPath)
            : fileNumSum(fileNumSum), fileSize(fileSize), path(std::move(path)), fileOrPath(fileOrPath) {}

        std::int64_t fileNumSum;
        // A file's bytes; a folder's size measure from the walk, then its hashed bytes.
        std::int64_t fileSize;
        URL path;
        bool fileOrPath;  // true for a file
        std::set<std::int64_t> sizeList;
        // The item's identity, so that links of one inode are read once and counted once.
        dev_t device = 0;
        ino_t inode = 0;
        std::uint64_t linkCount = 1;
        // For a folder: the bytes of its files that have no other link, what deleting it frees.
        std::int64_t freedSize = 0;
    };

    // What every copy of a result group carries in attachInformation.
    struct CopyIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        std::uint64_t linkCount = 1;
        std::int64_t freedSize = 0;  // bytes deleting the copy frees when it is the inode's last link
    };

    // What a folder's files give: the key (their digests in walk order), their bytes and paths.
    // `complete` only when the key covers everything deleting the folder would remove.
    struct FolderDigest {
        std::string key;
        std::int64_t total = 0;
        std::int64_t freedSize = 0;
        std::vector<std::string> files;
        bool complete = false;
    };

    using Progress = std::function<void(const std::string& path, std::int64_t size)>;
    using ShowPercent = std::function<void(float)>;
    using SingleDone = std::function<void(std::int64_t index, std::int64_t size)>;
    using Done = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t size)>;
    using SizeTable = std::map<std::int64_t, std::vector<DuplicateInfo>>;
    using KeyTable = std::map<std::string, std::vector<DuplicateInfo>>;

    // The skip size in KiB: only files and folders larger than limitSize × 1024 bytes are compared.
    // Read once when a scan starts.
    static std::int64_t limitSize();
    static void setLimitSize(std::int64_t kilobytes);
    // Kind raw value to the title of its kind category; copied when a scan starts.
    static std::map<std::int64_t, std::string> childrenCateogryDict();
    static void setChildrenCateogryDict(std::map<std::int64_t, std::string> titles);

    // Only "pro" scans; any other word logs the entry line and does nothing more. A scan of a
    // feature that is already running is refused with a log line and no callback. Otherwise `done`
    // comes exactly once: with 0 before this returns when there is nothing to walk, with 0 on
    // `dispatch` after a stop (or when a merge could not run), or on the organiser's own queue with
    // the bytes of every group once the result replaced the feature's first category. A run
    // superseded by a later start of the same feature publishes nothing and calls nothing.
    // `progress` and `singleDone` are never called; `showPercent` gets the run's ticker.
    static void scanDuplicate(const FeatureInformationPtr& featureInfo, const std::vector<URL>& scanPaths,
                              const std::string& version, Progress progress, ShowPercent showPercent,
                              SingleDone singleDone, Done done,
                              const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                              platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background);
    static void scanProDuplicate(const FeatureInformationPtr& featureInfo, const std::vector<URL>& scanPaths,
                                 Progress progress, ShowPercent showPercent, SingleDone singleDone, Done done,
                                 const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                 platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background);
    // Ends a stopped scan: state end, then `done` with 0 on the calling thread.
    static void stopDuplicate(const FeatureInformationPtr& featureInfo, const Done& done);

    // The key of one folder: digests of every regular file below it in walk order (names in byte
    // order), their bytes and paths. Incomplete when anything below could not be listed or hashed,
    // or is a link, a special file, a hidden item or another pseudo file system.
    static FolderDigest getMD5FromFolderPath(const URL& folderURL);

    // Kind raw values of a file group by its first copy's content type tree.
    static std::vector<std::int64_t> sortFile(const FileInformationPtr& file);

    // Tidies a result category after a clean: drops deleted copies and groups left with fewer than
    // two copies, unticks and renumbers the rest and files them anew under fresh kind categories.
    // Gives the bytes freed, the ticked copies that were not deleted and their joined errors.
    static std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> sortCategory(
        const CategoryInformationPtr& allCategory);

    // A timing walk of the scan paths' children that logs "QVTest Scan Done" to the system log when
    // every child is walked. Touches no scan state and calls neither singleDone nor done.
    static void scanTestAProDuplicate(const FeatureInformationPtr& featureInfo, const std::vector<URL>& scanPaths,
                                      Progress progress, ShowPercent showPercent, SingleDone singleDone, Done done,
                                      const std::shared_ptr<threadloom::SerialGCDService>& dispatch);

    // The candidate walk of a scan, run on the calling thread: candidate files and (not yet
    // grouped) candidate folders by size. For tools and tests.
    static std::pair<SizeTable, SizeTable> walkCandidates(const std::vector<URL>& scanPaths, std::int64_t limitBytes);

    // Called with "walk", "folders", "files" or "organise" as a scan enters that stage, on the
    // stage's thread; tests stop or restart scans there. Taken by each scan when it starts.
    using StageHook = std::function<void(const std::string& stage)>;
    static void setStageHookForTesting(StageHook hook);

    // The working state of one scan, shared by its stages.
    class Run;
    using RunPtr = std::shared_ptr<Run>;

    // Second stage: confirms folder groups, then file groups (over the candidate files the run's
    // walks kept), then organises.
    static void analysisDataForDuplicate(SizeTable sizeAndFolderPath, const RunPtr& run);
    // Last stage: builds the result tree in a fresh category from the folder groups and the run's
    // file groups, and publishes it.
    static void organizeDataForDuplicate(KeyTable MD5AndFolderInfo, const RunPtr& run);
};

}  // namespace kelvra
