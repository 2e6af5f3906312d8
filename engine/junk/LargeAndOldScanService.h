#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileInformation.h"
#include "engine/core/SuperScanService.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

class PercentService;

// Large and old files of the home folder, filed into "All" (the feature's first category) and at the
// same time into three of its twelve child categories: one by type, one by age, one by size.
class LargeAndOldFileService : public SuperScanService {
public:
    // Position of a child category in the childrenCateogry of "All".
    enum class LargeAndFileKind : int {
        Archives = 0,
        Picture = 1,
        Movies = 2,
        Music = 3,
        Other = 4,
        OneYear = 5,
        OneMonth = 6,
        OneWeek = 7,
        LastWeek = 8,
        Huge = 9,
        Average = 10,
        Small = 11,
    };
    static std::optional<LargeAndFileKind> largeAndFileKindFromRaw(std::int64_t raw);

    using Date = std::chrono::system_clock::time_point;
    using Progress = std::function<void(const std::string& path, std::int64_t size)>;
    using ShowPercent = std::function<void(float)>;
    using SingleDone = std::function<void(std::int64_t index, std::int64_t size)>;
    using Done = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t size)>;
    // What the child categories of a record are, by kind raw value; stored in its attachInformation.
    // Weak: the categories hold the record, so a strong link back would keep both alive for ever.
    using AttachedCategories = std::map<std::int64_t, std::weak_ptr<CategoryInformation>>;

    // Files must be strictly larger than this to be listed (the metadata query's bound).
    static constexpr std::int64_t kLargeFileFloor = 52428800;

    static std::int64_t HugeSize();
    static void setHugeSize(std::int64_t bytes);
    static std::int64_t AverageSize();
    static void setAverageSize(std::int64_t bytes);

    // "pro" runs the scan, every other word nothing. `done` comes once per accepted run, on the main
    // queue, with the feature and the size of "All"; `progress` and `singleDone` are never called;
    // `showPercent` gets the run's own ticker. A run is refused (log line only) while one is active,
    // also after a stop of the active one, which ends it early with what it has found.
    static void scanLargeAndOldFile(const FeatureInformationPtr& featureInfo, const std::string& version,
                                    Progress progress, ShowPercent showPercent, SingleDone singleDone, Done done,
                                    const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    static void scanProLargeAndOldFileFast(const FeatureInformationPtr& featureInfo, Progress progress,
                                           ShowPercent showPercent, SingleDone singleDone, Done done,
                                           const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    static void scanRegularLargeAndOldFile(const FeatureInformationPtr& featureInfo, Progress progress,
                                           ShowPercent showPercent, SingleDone singleDone, Done done,
                                           const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // The walk of the home folder, on a global queue; finishes the run.
    static void scanProLargeAndOldFileCommon(const FeatureInformationPtr& featureInfo, Progress progress,
                                             ShowPercent showPercent, SingleDone singleDone, Done done,
                                             const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                             const std::shared_ptr<PercentService>& percentService);

    // Type kind raw value (0 to 4) of a record, from the content-type tree of its file.
    static std::int64_t sortTypeFile(const FileInformationPtr& file);
    // Files `file` into its type, age and size child categories of "All" and records them in its
    // attachInformation (an AttachedCategories). Does not touch "All" itself.
    static void addToChildrenCategory(const CategoryInformationPtr& allCategory, const FileInformationPtr& file,
                                      Date yearTime, Date monthTime, Date weekTime);
    // After a clean: drops the removed records from "All", unticks and renumbers the rest and files
    // them anew. Gives the bytes removed, the ticked records that were not removed and their errors.
    static std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> sortCategory(
        const CategoryInformationPtr& allCategory);

    // The metadata query tool; when it is missing, cannot start or fails, the home folder is walked.
    static void setQueryToolPath(const std::string& path);
    static std::string queryToolPath();
    // The clock that the age groups are measured from (tests fix it).
    static void setClockForTesting(std::function<Date()> clock);
};

}  // namespace kelvra
