/*
 * Finds files larger than kLargeFileFloor in the home folder and files each record into "All" and
 * three of its child categories. The fast path runs the metadata query tool on a global queue,
 * splits its output into lines and reads each listed file's resource values. When the tool cannot
 * run or does not succeed, it hands over to scanProLargeAndOldFileCommon, which walks the home
 * folder itself. Both paths tick the same PercentService, add records through addRecord and end in
 * finish on the main queue, which clears gRunActive and calls `done`. Thresholds are atomics, and
 * the tool path and clock sit behind a mutex. sortCategory, registered as the large-and-old
 * regrouper during static initialization, rebuilds the groups after a clean.
 */
#include "engine/junk/LargeAndOldScanService.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <set>

#include "engine/clean/HelperCleanService.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/core/PercentService.h"
#include "engine/core/URLResourceValues.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ContentTypes.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/ProcessRunner.h"

namespace kelvra {

using platform::foundation::ContentTypes;
using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::FileType;
using platform::foundation::URL;

namespace {

// These are 365 days, 30 days and 7 days in seconds.
constexpr std::chrono::seconds kYear{31536000};
constexpr std::chrono::seconds kMonth{2592000};
constexpr std::chrono::seconds kWeek{604800};

// The defaults are 500 MiB for Huge and 100 MiB for Average. They are read on each filing, so a
// change applies to the next one.
std::atomic<std::int64_t> gHugeSize{524288000};
std::atomic<std::int64_t> gAverageSize{104857600};
// Set while a run is between its start and its finish step; a second run is refused meanwhile.
std::atomic<bool> gRunActive{false};

std::mutex gSettingsMutex;  // guards the two settings below
std::string gQueryTool = "/usr/bin/mdfind";
// An empty function means the system clock.
std::function<LargeAndOldFileService::Date()> gClock;

LargeAndOldFileService::Date now() {
    // The lock keeps a concurrent setClockForTesting from replacing the function while it is read
    // or called.
    std::lock_guard lock(gSettingsMutex);
    return gClock ? gClock() : std::chrono::system_clock::now();
}

struct ReferenceTimes {
    LargeAndOldFileService::Date year;
    LargeAndOldFileService::Date month;
    LargeAndOldFileService::Date week;
};

// With a clock reading T, this gives T-365d, T-30d and T-7d. addToChildrenCategory compares dates
// against these.
ReferenceTimes referenceTimes() {
    const auto current = now();
    return {current - kYear, current - kMonth, current - kWeek};
}

const URLResourceKeySet& recordKeys() {
    // The set is built once, on first use. C++ makes that initialization thread-safe.
    static const URLResourceKeySet keys{URLResourceKey::LocalizedName,         URLResourceKey::FileSize,
                                        URLResourceKey::EffectiveIcon,         URLResourceKey::IsRegularFile,
                                        URLResourceKey::ContentModificationDate,
                                        URLResourceKey::LocalizedTypeDescription};
    return keys;
}

void log(const std::string& text) { LogService::shard().log(LogService::LogLevel::Info, text); }

bool suspended(std::int64_t finderID) { return SuperScanService::isSuspended(finderID); }

// Empties "All" and its child categories before a run fills them.
void resetCategories(const CategoryInformationPtr& all) {
    // Only the lists and sizes are cleared. The records themselves are released once nothing else
    // holds them.
    all->childrens.clear();
    all->size = 0;
    if (all->childrenCateogry) {
        for (const CategoryInformationPtr& child : *all->childrenCateogry) {
            child->childrens.clear();
            child->size = 0;
        }
    }
}

void addRecord(const CategoryInformationPtr& all, const std::string& path, const URLResourceValues& values,
               const ReferenceTimes& times) {
    // The record's finderID is its position in "All", taken before the push, so the first record
    // gets 0. Its state is copied from "All" and its parent is "All". A missing name or icon uses
    // the defaults and a missing size counts as 0. A missing date falls back to system_clock::now
    // rather than now(), which puts the record in LastWeek.
    auto record = std::make_shared<FileInformation>(
        all->state.load(), static_cast<std::int64_t>(all->childrens.size()), all->finderID(),
        values.localizedName.value_or(SuperScanService::defaultTitle()),
        values.effectiveIcon.value_or(SuperScanService::defaultImage()), values.fileSize.value_or(0),
        values.contentModificationDate.value_or(std::chrono::system_clock::now()), URL::fileURL(path, false),
        values.localizedTypeDescription.value_or(SuperScanService::defaultTitle()), true, false, std::any(),
        std::vector<FileInformationPtr>(), all, static_cast<std::int64_t>(FilesKind::File), 0, nullptr);
    LargeAndOldFileService::addToChildrenCategory(all, record, times.year, times.month, times.week);
    all->size += record->size;
    all->childrens.push_back(std::move(record));
}

// A file of the run: regular (a missing answer counts as regular) and above the floor.
bool keep(const URLResourceValues& values) {
    // With the 52428800-byte floor, a file of exactly 52428800 bytes is left out and one of
    // 52428801 is kept.
    return values.isRegularFile.value_or(true) && values.fileSize.value_or(0) > LargeAndOldFileService::kLargeFileFloor;
}

void finish(const FeatureInformationPtr& featureInfo, const LargeAndOldFileService::Done& done) {
    // Everything here runs on the main queue. gRunActive is cleared only when this block runs, so
    // a new run can start only after it.
    platform::dispatch::mainQueue()->async([featureInfo, done] {
        log("LargeAndOldScanService Finish");
        SuperScanService::setScanStatus(featureInfo->finderID, SuperScanService::ScanState::end);
        gRunActive.store(false);
        // The reported size is that of the first category, "All", or 0 when the feature has none.
        const std::int64_t size = featureInfo->categoryInfo.empty() ? 0 : featureInfo->categoryInfo.front()->size;
        if (done) done(featureInfo, size);
    });
}

std::string homePath() {
    std::string home = platform::foundation::KnownLocations::home();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

}  // namespace

std::optional<LargeAndOldFileService::LargeAndFileKind> LargeAndOldFileService::largeAndFileKindFromRaw(
    std::int64_t raw) {
    // 0 to 11 are exactly the twelve enum values. Anything else gives nullopt.
    if (raw < 0 || raw > 11) return std::nullopt;
    return static_cast<LargeAndFileKind>(raw);
}

std::int64_t LargeAndOldFileService::HugeSize() { return gHugeSize.load(); }
void LargeAndOldFileService::setHugeSize(std::int64_t bytes) { gHugeSize.store(bytes); }
std::int64_t LargeAndOldFileService::AverageSize() { return gAverageSize.load(); }
void LargeAndOldFileService::setAverageSize(std::int64_t bytes) { gAverageSize.store(bytes); }

void LargeAndOldFileService::setQueryToolPath(const std::string& path) {
    std::lock_guard lock(gSettingsMutex);
    gQueryTool = path;
}

std::string LargeAndOldFileService::queryToolPath() {
    std::lock_guard lock(gSettingsMutex);
    return gQueryTool;
}

void LargeAndOldFileService::setClockForTesting(std::function<Date()> clock) {
    std::lock_guard lock(gSettingsMutex);
    gClock = std::move(clock);
}

void LargeAndOldFileService::scanLargeAndOldFile(const FeatureInformationPtr& featureInfo, const std::string& version,
                                                 Progress progress, ShowPercent showPercent, SingleDone singleDone,
                                                 Done done,
                                                 const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    // "regular" goes to scanRegularLargeAndOldFile. Any other word, "pro" and "regular" included
    // when refused later, produces no callback from this function.
    if (version == "pro") {
        scanProLargeAndOldFileFast(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                                   std::move(done), dispatch);
    } else if (version == "regular") {
        scanRegularLargeAndOldFile(featureInfo, std::move(progress), std::move(showPercent), std::move(singleDone),
                                   std::move(done), dispatch);
    }
}

void LargeAndOldFileService::scanRegularLargeAndOldFile(const FeatureInformationPtr&, Progress, ShowPercent,
                                                        SingleDone, Done,
                                                        const std::shared_ptr<threadloom::SerialGCDService>&) {}

void LargeAndOldFileService::scanProLargeAndOldFileFast(const FeatureInformationPtr& featureInfo, Progress progress,
                                                        ShowPercent showPercent, SingleDone singleDone, Done done,
                                                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    // A null feature returns without calling `done`.
    if (!featureInfo) return;
    // If the feature's status is already start, the exchange is skipped, so the refusal leaves
    // gRunActive as it was. If the exchange returns true, another run already holds the flag.
    if (SuperScanService::scanStatus(featureInfo->finderID) == static_cast<std::int64_t>(ScanState::start) ||
        gRunActive.exchange(true)) {
        log("LargeAndOldScanService Scanning");
        return;
    }
    SuperScanService::setScanStatus(featureInfo->finderID, ScanState::start);
    log("LargeAndOldScanService Start");
    const ReferenceTimes times = referenceTimes();
    // Every path below calls progressStep exactly three times in all: here, then twice more,
    // either on the fast path, on the empty-feature path or in the fallback.
    auto ticker = std::make_shared<PercentService>(showPercent, 3, 1.0f);
    ticker->startTime();
    ticker->progressStep();

    // The block copies featureInfo, the callbacks, `times` and the ticker, so they outlive this
    // call.
    platform::dispatch::globalQueue()->async([=] {
        // Without "All" there is nothing to fill: the run ends at once with an empty result.
        if (featureInfo->categoryInfo.empty()) {
            ticker->progressStep();
            ticker->progressStep();
            finish(featureInfo, done);
            return;
        }
        // The tool path is read once, under the mutex.
        const std::string tool = queryToolPath();
        const std::string home = homePath();
        platform::foundation::ProcessResult result;
        // Without execute permission the tool is not started, and the default result goes through
        // the success check below.
        if (::access(tool.c_str(), X_OK) == 0) {
            // The query is limited to the home folder and asks for a metadata size above the
            // floor, written as "kMDItemFSSize > 52428800".
            result = platform::foundation::ProcessRunner::run(
                tool, {"-onlyin", home, "kMDItemFSSize > " + std::to_string(kLargeFileFloor)});
        }
        if (!result.succeeded()) {
            log("LargeAndOldScanService Code = 2");
            // The fallback gets the ticker so that its two ticks complete this run's three. It
            // queues its own block, and this one returns.
            scanProLargeAndOldFileCommon(featureInfo, progress, showPercent, singleDone, done, dispatch, ticker);
            return;
        }
        ticker->progressStep();
        const CategoryInformationPtr all = featureInfo->categoryInfo.front();
        // The categories are emptied only once the query has succeeded. The fallback empties them
        // itself.
        resetCategories(all);
        const std::string prefix = home + "/";
        const std::string& output = result.standardOutput;
        size_t start = 0;
        while (start < output.size()) {
            // The last line may lack a newline, so npos ends the piece at the end of the output.
            size_t end = output.find('\n', start);
            if (end == std::string::npos) end = output.size();
            const std::string piece = output.substr(start, end - start);
            start = end + 1;
            // For example, with home "/home/u" the prefix is "/home/u/". "/home/u" itself, empty
            // lines and paths outside the home folder are skipped.
            if (piece.size() <= prefix.size() || piece.compare(0, prefix.size(), prefix) != 0) continue;
            // A file that has gone or cannot be read since the query gives no values and is
            // skipped.
            const std::optional<URLResourceValues> values = URLResourceValues::read(piece, recordKeys());
            // keep checks the size and regular-file answers again from the file itself, not from
            // the query's metadata.
            if (!values || !keep(*values)) continue;
            addRecord(all, piece, *values, times);
        }
        ticker->progressStep();
        finish(featureInfo, done);
    });
}

void LargeAndOldFileService::scanProLargeAndOldFileCommon(const FeatureInformationPtr& featureInfo, Progress,
                                                          ShowPercent, SingleDone, Done done,
                                                          const std::shared_ptr<threadloom::SerialGCDService>&,
                                                          const std::shared_ptr<PercentService>& percentService) {
    // The reference times are taken on the caller's thread, before the walk is queued.
    const ReferenceTimes times = referenceTimes();
    platform::dispatch::globalQueue()->async([featureInfo, done, percentService, times] {
        // Without "All" there is no walk, but the two ticks and the finish still happen.
        const CategoryInformationPtr all = featureInfo->categoryInfo.empty() ? nullptr : featureInfo->categoryInfo.front();
        if (all) resetCategories(all);
        if (percentService) percentService->progressStep();
        if (all) {
            DirectoryEnumerator enumerator(homePath(),
                                           EnumerationOptions::SkipHidden | EnumerationOptions::SkipPackageContents);
            while (const auto* entry = enumerator.next()) {
                // A stop ends the walk; the run still finishes with what it found.
                if (suspended(featureInfo->finderID)) break;
                // The filter uses the enumerator's own status, and the test matches keep: regular
                // and strictly above the floor.
                if (entry->status.type != FileType::Regular || entry->status.size <= kLargeFileFloor) continue;
                // Resource values are built only for files that passed the test.
                const URLResourceValues values = URLResourceValues::from(entry->attributes(), recordKeys());
                addRecord(all, entry->path, values, times);
            }
        }
        if (percentService) percentService->progressStep();
        finish(featureInfo, done);
    });
}

std::int64_t LargeAndOldFileService::sortTypeFile(const FileInformationPtr& file) {
    // Each identifier in the path's type tree is checked in order, and the first match decides.
    const std::vector<std::string> tree = ContentTypes::shared().treeForPath(file->url.path());
    // Identifiers are lowercased so the tests ignore case. The checks run image, then movie, audio
    // and archive, so an identifier holding two of these words goes to the first.
    for (std::string identifier : tree) {
        std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Disk images ("-image") are not pictures.
        if (identifier.find("image") != std::string::npos && identifier.find("-image") == std::string::npos) {
            return static_cast<std::int64_t>(LargeAndFileKind::Picture);
        }
        if (identifier.find("movie") != std::string::npos) return static_cast<std::int64_t>(LargeAndFileKind::Movies);
        if (identifier.find("audio") != std::string::npos) return static_cast<std::int64_t>(LargeAndFileKind::Music);
        if (identifier.find("archive") != std::string::npos) {
            return static_cast<std::int64_t>(LargeAndFileKind::Archives);
        }
    }
    // An empty tree or no match gives Other (4).
    return static_cast<std::int64_t>(LargeAndFileKind::Other);
}

void LargeAndOldFileService::addToChildrenCategory(const CategoryInformationPtr& allCategory,
                                                   const FileInformationPtr& file, Date yearTime, Date monthTime,
                                                   Date weekTime) {
    // Without the twelve child categories a record stays in "All" only.
    if (!allCategory->childrenCateogry || allCategory->childrenCateogry->size() < 12) return;
    // Children are indexed by kind raw value, so childrenCateogry must be ordered like
    // LargeAndFileKind.
    const std::vector<CategoryInformationPtr>& children = *allCategory->childrenCateogry;
    AttachedCategories attached;
    // fileInto adds the size and the record to one child and records that child under its position
    // in `attached`.
    const auto fileInto = [&](LargeAndFileKind kind) {
        const auto position = static_cast<std::int64_t>(kind);
        const CategoryInformationPtr& category = children[static_cast<size_t>(position)];
        category->size += file->size;
        category->childrens.push_back(file);
        attached[position] = category;
    };

    // sortTypeFile only returns 0 to 4, so the first filing is always a type category.
    fileInto(static_cast<LargeAndFileKind>(sortTypeFile(file)));

    // The comparisons are strict. With clock T, a file from T-40d goes to OneMonth, T-10d to
    // OneWeek and T-2d to LastWeek. A file dated exactly T-365d goes to OneMonth.
    if (file->date < yearTime) {
        fileInto(LargeAndFileKind::OneYear);
    } else if (file->date < monthTime) {
        fileInto(LargeAndFileKind::OneMonth);
    } else if (file->date < weekTime) {
        fileInto(LargeAndFileKind::OneWeek);
    } else {
        fileInto(LargeAndFileKind::LastWeek);
    }

    // The bounds are inclusive. With the defaults, 600 MiB goes to Huge, 200 MiB to Average and 60
    // MiB to Small.
    if (file->size >= HugeSize()) {
        fileInto(LargeAndFileKind::Huge);
    } else if (file->size >= AverageSize()) {
        fileInto(LargeAndFileKind::Average);
    } else {
        fileInto(LargeAndFileKind::Small);
    }
    // The assignment replaces any earlier attachInformation, so a second filing leaves only the
    // newest three categories.
    file->attachInformation = attached;
}

std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> LargeAndOldFileService::sortCategory(
    const CategoryInformationPtr& allCategory) {
    std::int64_t removed = 0;
    std::vector<FileInformationPtr> failed;
    std::string errors;
    std::vector<FileInformationPtr> remaining;
    for (const FileInformationPtr& file : allCategory->childrens) {
        // State 1 marks a ticked record. Unticked records are kept as they are.
        if (file->state.load() == 1) {
            if (file->deleteStatus.load() == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess)) {
                removed += file->size;
                continue;
            }
            failed.push_back(file);
            // Each error text is followed by ",", the last one included.
            errors += file->deleteErrorDesc + ",";
        }
        remaining.push_back(file);
    }
    allCategory->childrens = remaining;
    // The remaining records are renumbered from 0 and unticked, so each finderID matches its
    // position again.
    for (size_t j = 0; j < remaining.size(); ++j) {
        remaining[j]->setFinderID(static_cast<std::int64_t>(j));
        remaining[j]->state.store(0);
    }
    // The reference times are taken anew, so a kept record may move to an older age group.
    const ReferenceTimes times = referenceTimes();
    if (allCategory->childrenCateogry) {
        for (const CategoryInformationPtr& child : *allCategory->childrenCateogry) {
            child->childrens.clear();
            child->size = 0;
        }
    }
    // For example, records of 10, 20 and 30 bytes, where 10 is ticked and deleted and 20 is ticked
    // but failed, give 10 removed, [20] failed and a size of 50 for "All".
    std::int64_t total = 0;
    for (const FileInformationPtr& file : remaining) {
        total += file->size;
        addToChildrenCategory(allCategory, file, times.year, times.month, times.week);
    }
    allCategory->size = total;
    return {removed, failed, errors};
}

}  // namespace kelvra

namespace kelvra {
namespace {

// A large and old files clean tidies "All" and its groups through sortCategory.
[[maybe_unused]] const bool registeredRegrouper = [] {
    // This runs during static initialization of this file. The lambda's `true` exists only to
    // initialize the flag.
    CleanRegroupers::update([](CleanRegroupers& regroupers) {
        regroupers.largeAndOldFile = [](const CategoryInformationPtr& category) {
            RegroupResult result;
            // A null category gives a default RegroupResult without touching any tree.
            if (!category) return result;
            auto [bytes, errorFiles, errorText] = LargeAndOldFileService::sortCategory(category);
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
