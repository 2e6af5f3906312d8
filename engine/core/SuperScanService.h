#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/DirectoryWalk.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileInformation.h"
#include "engine/core/PercentService.h"
#include "engine/core/ScanFilesInformation.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// What every scanner of the engine shares: the process-wide scan state per feature, the progress
// tickers, the stop, the path helpers and the scan-entry convention (scanFeature).
class SuperScanService : public DirectoryWalk {
public:
    enum class ScanState : std::int64_t { start = 0, end = 1, suspend = 2 };
    static std::optional<ScanState> scanStateFromRawValue(std::int64_t rawValue);

    using ProgressCallback = std::function<void(const std::string& path, std::int64_t size)>;
    using ShowPercentCallback = std::function<void(float)>;
    using SingleDoneCallback = std::function<void(std::int64_t position, std::int64_t size)>;
    using CategoryResult = std::pair<std::vector<FileInformationPtr>, ScanFilesInformationPtr>;
    // Keyed by the category's position in the feature's categoryInfo.
    using ScanResults = std::map<std::int64_t, CategoryResult>;
    using DoneCallback = std::function<void(const ScanResults&)>;
    // A walk's per-root results, keyed by the root's URL.
    using RootRecords = std::map<platform::foundation::URL, std::vector<FileInformationPtr>>;
    using RootTotals = std::map<platform::foundation::URL, ScanFilesInformationPtr>;

    struct ScanCallbacks {
        ProgressCallback progress;
        ShowPercentCallback showPercent;
        SingleDoneCallback singleDone;
        DoneCallback done;
    };

    class ScanRun;
    using ScanRunPtr = std::shared_ptr<ScanRun>;
    // Where a run delivers singleDone and done: the main queue when absent, else the caller's serial
    // queue, each completion in its own block run under the queue's mutex.
    using CompletionQueue = std::shared_ptr<threadloom::SerialGCDService>;

    // Scan state, keyed by the feature's finderID; each access is atomic. No entry: never scanned.
    static std::optional<std::int64_t> scanStatus(std::int64_t finderID);
    static void setScanStatus(std::int64_t finderID, ScanState state);
    // What walks poll between items.
    static bool isSuspended(std::int64_t finderID);

    // The running ticker of a feature's scan. Tickers are kept per feature so that scans of two
    // features never advance or stop each other's; a ticker replaced here is cancelled silently.
    static PercentServicePtr percentService(std::int64_t finderID);
    static void setPercentService(std::int64_t finderID, PercentServicePtr ticker);

    // Values for records whose resource values lack them.
    static const ImageName& defaultImage();
    static const std::string& defaultTitle();
    static std::int64_t defaultSize() { return 0; }
    static std::int64_t defaultSearchKeySize() { return 0; }
    static const platform::foundation::URL& defaultURL();

    // Logs "Stop Scan FeatureInfo:<finderID>"; unless the feature is already suspended, stops its
    // ticker (which reports 1.0 on this thread), sets the state to suspend and, for feature 7, the
    // duplicate hasher's state too. Cancels no work: the scan still completes with what it found.
    static void stopScan(const FeatureInformation& featureInfo);
    static void stopScan(const FeatureInformationPtr& featureInfo) { stopScan(*featureInfo); }

    // The plain path of a URL text: "file://" removed, "%20" a space, escapes decoded; "" when an
    // escape is invalid. A folder URL keeps its trailing "/".
    static std::string handleURLToString(const platform::foundation::URL& url);
    static std::string handleStringToString(const std::string& url);

    static bool isProVersion(const std::string& version) { return version == "pro"; }

    // Starts a run of the feature's scan unless one is running (state start): logs `startLine`, sets
    // start, opens a new generation and puts a started ticker of `totalSteps` steps in the slot.
    // Returns nothing (and does nothing) when refused.
    static ScanRunPtr beginScan(const FeatureInformationPtr& featureInfo, ScanCallbacks callbacks,
                                std::int64_t totalSteps, const std::string& startLine, const std::string& finishLine,
                                std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval,
                                CompletionQueue completionQueue = nullptr);

    // Walks one category: works out its roots, walks them with run->progress() and
    // run->stepFunction(), and calls `merged` exactly once with the per-root results (also when
    // there are no roots), normally on the caller's serial queue.
    using CategoryWalk = std::function<void(const ScanRunPtr& run, std::size_t position,
                                            const CategoryInformationPtr& category,
                                            std::function<void(const RootRecords&, const RootTotals&)> merged)>;

    // The scan-entry convention's full variant: guard and start (beginScan), one global-queue job
    // per category running `walk`, the category merge (mergeCategory) and the completions on the
    // completion queue (the main queue unless one is given): singleDone per category in completion
    // order, then done once with every category, the state set to end and `finishLine` logged. A
    // feature without categories completes at once (1.0 on the main queue, then done with no
    // results). Returns at once; false when the guard refused.
    static bool scanFeature(const FeatureInformationPtr& featureInfo, ScanCallbacks callbacks,
                            const std::string& startLine, const std::string& finishLine, CategoryWalk walk,
                            std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval,
                            CompletionQueue completionQueue = nullptr);

    // The usual category walk: the category's folders through getListFromUrls with the category's
    // state, `keys`, `options` and `filter`, the feature's finderID as scan identifier, zero-size
    // items not kept, the run's progress and one ticker step when the category is in; `merged`
    // then runs on `dispatch` inside the walk's last merge. A category without folders takes its
    // step and calls `merged` with nothing at once.
    static void walkCategoryFolders(const ScanRunPtr& run, const FeatureInformationPtr& featureInfo,
                                    const CategoryInformationPtr& category, const URLResourceKeySet& keys,
                                    EnumerationOptions options, Filter filter,
                                    const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                    std::function<void(const RootRecords&, const RootTotals&)> merged);
    // The same over folders the scanner chose for the category instead of its own.
    static void walkCategoryFolders(const ScanRunPtr& run, const FeatureInformationPtr& featureInfo,
                                    const CategoryInformationPtr& category, const std::vector<URL>& urls,
                                    const URLResourceKeySet& keys, EnumerationOptions options, Filter filter,
                                    const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                    std::function<void(const RootRecords&, const RootTotals&)> merged);

    // Concatenates the roots' records (in root order) renumbering them 0, 1, 2 … and sums the totals
    // into one record for the empty URL.
    static CategoryResult mergeCategory(const RootRecords& records, const RootTotals& totals);

    // The guard and the start as one atomic step: nothing when the feature's state is start,
    // else the state becomes start and the new run's generation is returned.
    static std::optional<std::uint64_t> startRun(std::int64_t finderID);
    static bool isLatest(std::int64_t finderID, std::uint64_t generation);
    // Sets end while `generation` is still the feature's latest run; with `onlyIfRunning`, also only
    // from start (a stopped run is then not finished). Tells whether it did.
    static bool finishScan(std::int64_t finderID, std::uint64_t generation, bool onlyIfRunning = false);
};

// One run of one feature's scan. A later start of the same feature supersedes it: from then on its
// progress, completions and done are dropped, and it no longer touches the feature's state.
class SuperScanService::ScanRun : public std::enable_shared_from_this<ScanRun> {
public:
    ScanRun(std::int64_t finderID, std::uint64_t generation, ScanCallbacks callbacks, PercentServicePtr ticker,
            std::size_t categoryCount, std::string finishLine, CompletionQueue completionQueue = nullptr);

    std::int64_t finderID() const { return finderID_; }
    std::uint64_t generation() const { return generation_; }
    bool isCurrent() const;
    // Superseded, or the feature is no longer in the start state (stopped).
    bool isStopped() const;

    // Advances this run's own ticker by one finished category.
    void step();
    // The step function handed to a walk as its percent callback (the value is ignored).
    ShowPercentCallback stepFunction();
    // The caller's progress callback, silent once the run is superseded.
    ProgressCallback progress();

    // Queues the completion of one category on the completion queue. The first completion of each
    // position counts; after the last, the run finishes (state end, finish line, done).
    void completeCategory(std::size_t position, CategoryResult result);
    // Finishes a run with no categories at once: 1.0 on the main queue, then state end, finish
    // line and done with nothing on the completion queue.
    void completeEmpty();

private:
    void finish();
    // Runs `block` on the completion queue; never drops it.
    void deliver(std::function<void()> block);

    const std::int64_t finderID_;
    const std::uint64_t generation_;
    const ScanCallbacks callbacks_;
    const PercentServicePtr ticker_;
    const std::size_t categoryCount_;
    const std::string finishLine_;
    const CompletionQueue completionQueue_;
    // Touched only on the completion queue.
    ScanResults results_;
    std::set<std::size_t> completed_;
    bool finished_ = false;
};

}  // namespace kelvra
