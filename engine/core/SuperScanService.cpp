/*
 * Keeps, for each finder ID, a scan state, a run generation and a progress ticker in one
 * process-wide table, each access made under its mutex, and drives a scan across a feature's
 * categories. beginScan claims the finder through startRun, which raises the generation, then
 * creates a ScanRun that holds the callbacks, ticker and category count. scanFeature hands each
 * category to a walk on the global queue; walkCategoryFolders gathers its roots, and mergeCategory
 * flattens them into a record list and summed totals. Each result reaches
 * ScanRun::completeCategory, which delivers on the completion queue or main queue, calls
 * singleDone, and after the last category calls finish to mark the state end and call done. A run
 * whose generation is no longer the latest, for example after stopScan and a new start, has its
 * progress, steps and completions ignored.
 */
#include "engine/core/SuperScanService.h"

#include <mutex>

#include "engine/core/FileHashUnit.h"
#include "engine/core/LogService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

using platform::foundation::URL;

namespace {

constexpr std::int64_t kDuplicateFinderID = 7;

// One entry per finder ID, created on first write through operator[]; a state-less entry can exist
// when only a ticker has been set.
struct FeatureScan {
    std::optional<std::int64_t> state;  // a ScanState raw value; none: never scanned
    // Raised on every accepted start, so each ScanRun can tell whether a newer run has replaced
    // it.
    std::uint64_t generation = 0;
    PercentServicePtr ticker;
};

// The process-wide scan table; every access holds the lock only for that access.
struct ScanTable {
    std::mutex mutex;
    std::map<std::int64_t, FeatureScan> features;
};

ScanTable& table() {
    // Allocated and never deleted, so the table stays valid for callers that run during static
    // destruction.
    static auto* instance = new ScanTable();
    return *instance;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::optional<SuperScanService::ScanState> SuperScanService::scanStateFromRawValue(std::int64_t rawValue) {
    // Only raw values 0 to 2 map to a ScanState; anything else gives nothing.
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<ScanState>(rawValue);
}

std::optional<std::int64_t> SuperScanService::scanStatus(std::int64_t finderID) {
    std::lock_guard lock(table().mutex);
    auto found = table().features.find(finderID);
    // Nothing for an unknown finder; a known finder with no state set also gives nothing, through
    // the entry's empty state.
    if (found == table().features.end()) return std::nullopt;
    return found->second.state;
}

void SuperScanService::setScanStatus(std::int64_t finderID, ScanState state) {
    std::lock_guard lock(table().mutex);
    table().features[finderID].state = static_cast<std::int64_t>(state);
}

bool SuperScanService::isSuspended(std::int64_t finderID) {
    // An empty optional never equals the value, so a finder that was never scanned is not
    // suspended.
    return scanStatus(finderID) == static_cast<std::int64_t>(ScanState::suspend);
}

PercentServicePtr SuperScanService::percentService(std::int64_t finderID) {
    std::lock_guard lock(table().mutex);
    auto found = table().features.find(finderID);
    return found == table().features.end() ? nullptr : found->second.ticker;
}

void SuperScanService::setPercentService(std::int64_t finderID, PercentServicePtr ticker) {
    PercentServicePtr replaced;
    {
        std::lock_guard lock(table().mutex);
        replaced = std::exchange(table().features[finderID].ticker, std::move(ticker));
    }
    // The old ticker is cancelled after the lock is released, so its own code does not run while
    // the table is locked.
    if (replaced) replaced->cancelTime();
}

const ImageName& SuperScanService::defaultImage() {
    static const ImageName image = "App_Cache";
    return image;
}

const std::string& SuperScanService::defaultTitle() {
    static const std::string title;
    return title;
}

const URL& SuperScanService::defaultURL() {
    static const URL url = URL::fileURL("", false);
    return url;
}

void SuperScanService::stopScan(const FeatureInformation& featureInfo) {
    std::int64_t finderID = featureInfo.finderID;
    LogService::shard().log(LogService::LogLevel::Info, "Stop Scan FeatureInfo:" + std::to_string(finderID));
    PercentServicePtr ticker;
    {
        std::lock_guard lock(table().mutex);
        FeatureScan& scan = table().features[finderID];
        // A repeated stop only logs: the ticker and FileHashUnit are left as they are.
        if (scan.state == static_cast<std::int64_t>(ScanState::suspend)) return;
        // The entry loses its ticker, which is stopped below, outside the lock.
        ticker = std::move(scan.ticker);
        scan.state = static_cast<std::int64_t>(ScanState::suspend);
    }
    // Stopping this finder also marks FileHashUnit's scan state as suspended.
    if (finderID == kDuplicateFinderID)
        FileHashUnit::shard().scanState = static_cast<std::int64_t>(ScanState::suspend);
    if (ticker) ticker->stopTime();
}

std::string SuperScanService::handleURLToString(const URL& url) { return handleStringToString(url.absoluteString()); }

std::string SuperScanService::handleStringToString(const std::string& url) {
    std::string text = url;
    replaceAll(text, "file://", "");
    replaceAll(text, "%20", " ");
    return URL::percentDecode(text).value_or(std::string());
}

std::optional<std::uint64_t> SuperScanService::startRun(std::int64_t finderID) {
    std::lock_guard lock(table().mutex);
    FeatureScan& scan = table().features[finderID];
    // A finder already in the start state is refused; otherwise the raised generation makes any
    // earlier run's callbacks stale, so after runs 3 and a stop, the next start returns 4.
    if (scan.state == static_cast<std::int64_t>(ScanState::start)) return std::nullopt;
    scan.state = static_cast<std::int64_t>(ScanState::start);
    return ++scan.generation;
}

bool SuperScanService::finishScan(std::int64_t finderID, std::uint64_t generation, bool onlyIfRunning) {
    std::lock_guard lock(table().mutex);
    FeatureScan& scan = table().features[finderID];
    // A run whose generation has moved on cannot mark the finder as ended.
    if (scan.generation != generation) return false;
    if (onlyIfRunning && scan.state != static_cast<std::int64_t>(ScanState::start)) return false;
    scan.state = static_cast<std::int64_t>(ScanState::end);
    return true;
}

bool SuperScanService::isLatest(std::int64_t finderID, std::uint64_t generation) {
    std::lock_guard lock(table().mutex);
    auto found = table().features.find(finderID);
    return found != table().features.end() && found->second.generation == generation;
}

SuperScanService::ScanRunPtr SuperScanService::beginScan(const FeatureInformationPtr& featureInfo,
                                                         ScanCallbacks callbacks, std::int64_t totalSteps,
                                                         const std::string& startLine, const std::string& finishLine,
                                                         std::chrono::milliseconds tickInterval,
                                                         CompletionQueue completionQueue) {
    std::int64_t finderID = featureInfo->finderID;
    // The finder is claimed before anything else is created, so a refused start leaves no ticker
    // or run behind.
    auto generation = startRun(finderID);
    if (!generation) return nullptr;
    LogService::shard().log(LogService::LogLevel::Info, startLine);
    auto ticker = std::make_shared<PercentService>(callbacks.showPercent, totalSteps, 0.2f, tickInterval);
    auto run = std::make_shared<ScanRun>(finderID, *generation, std::move(callbacks), ticker,
                                         static_cast<std::size_t>(totalSteps), finishLine, std::move(completionQueue));
    // Installing the ticker cancels any ticker left by an earlier run; only then is the new one
    // started.
    setPercentService(finderID, ticker);
    ticker->startTime();
    return run;
}

bool SuperScanService::scanFeature(const FeatureInformationPtr& featureInfo, ScanCallbacks callbacks,
                                   const std::string& startLine, const std::string& finishLine, CategoryWalk walk,
                                   std::chrono::milliseconds tickInterval, CompletionQueue completionQueue) {
    // A copy, so the category list and count stay fixed even if featureInfo's list changes during
    // the scan.
    auto categories = featureInfo->categoryInfo;
    auto run = beginScan(featureInfo, std::move(callbacks), static_cast<std::int64_t>(categories.size()), startLine,
                         finishLine, tickInterval, std::move(completionQueue));
    if (!run) return false;
    // With no categories, the ticker's total is zero and no completeCategory will ever come, so
    // the run finishes through completeEmpty.
    if (categories.empty()) {
        run->completeEmpty();
        return true;
    }
    auto sharedWalk = std::make_shared<CategoryWalk>(std::move(walk));
    for (std::size_t position = 0; position < categories.size(); ++position) {
        // Categories are walked concurrently; position identifies each category's slot in the
        // results and the completed set.
        platform::dispatch::globalQueue()->async([run, position, category = categories[position], sharedWalk] {
            (*sharedWalk)(run, position, category, [run, position](const RootRecords& records, const RootTotals& totals) {
                // Each walk's root records and totals are merged on the walking thread before
                // being handed back to the run.
                run->completeCategory(position, mergeCategory(records, totals));
            });
        });
    }
    return true;
}

void SuperScanService::walkCategoryFolders(const ScanRunPtr& run, const FeatureInformationPtr& featureInfo,
                                           const CategoryInformationPtr& category, const URLResourceKeySet& keys,
                                           EnumerationOptions options, Filter filter,
                                           const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                           std::function<void(const RootRecords&, const RootTotals&)> merged) {
    walkCategoryFolders(run, featureInfo, category, category->urls, keys, options, std::move(filter), dispatch,
                        std::move(merged));
}

void SuperScanService::walkCategoryFolders(const ScanRunPtr& run, const FeatureInformationPtr& featureInfo,
                                           const CategoryInformationPtr& category, const std::vector<URL>& urls,
                                           const URLResourceKeySet& keys, EnumerationOptions options, Filter filter,
                                           const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
                                           std::function<void(const RootRecords&, const RootTotals&)> merged) {
    // A category without URLs still counts one step and reports empty maps, so the run's count of
    // completed categories can reach its total.
    if (urls.empty()) {
        run->step();
        merged({}, {});
        return;
    }
    // The run's progress and step functions keep the run alive for as long as the walk holds them,
    // and both check that the run is still current.
    getListFromUrls(featureInfo, urls, category->state.load(), keys, options, featureInfo->finderID, run->progress(),
                    run->stepFunction(), std::move(filter),
                    [merged = std::move(merged)](RecordsMap records, TotalsMap totals) { merged(records, totals); },
                    dispatch, category, false);
}

SuperScanService::CategoryResult SuperScanService::mergeCategory(const RootRecords& records, const RootTotals& totals) {
    std::vector<FileInformationPtr> list;
    for (const auto& [root, rootRecords] : records) list.insert(list.end(), rootRecords.begin(), rootRecords.end());
    // Finder IDs are overwritten with their position in the merged list, 0 to n-1 in root map
    // order, replacing any ID set by the walk.
    for (std::size_t k = 0; k < list.size(); ++k) list[k]->setFinderID(static_cast<std::int64_t>(k));
    auto sum = std::make_shared<ScanFilesInformation>(URL::fileURL("", false));
    for (const auto& [root, rootTotals] : totals) {
        // Roots without totals are skipped; the others are summed field by field into a fresh
        // zeroed ScanFilesInformation.
        if (!rootTotals) continue;
        sum->folderSize += rootTotals->folderSize;
        sum->folderNumber += rootTotals->folderNumber;
        sum->fileSize += rootTotals->fileSize;
        sum->fileNumber += rootTotals->fileNumber;
    }
    return {std::move(list), std::move(sum)};
}

SuperScanService::ScanRun::ScanRun(std::int64_t finderID, std::uint64_t generation, ScanCallbacks callbacks,
                                   PercentServicePtr ticker, std::size_t categoryCount, std::string finishLine,
                                   CompletionQueue completionQueue)
    : finderID_(finderID),
      generation_(generation),
      callbacks_(std::move(callbacks)),
      ticker_(std::move(ticker)),
      categoryCount_(categoryCount),
      finishLine_(std::move(finishLine)),
      completionQueue_(std::move(completionQueue)) {}

bool SuperScanService::ScanRun::isCurrent() const { return isLatest(finderID_, generation_); }

bool SuperScanService::ScanRun::isStopped() const {
    // A run counts as stopped once it is stale or the finder has left the start state, for example
    // after stopScan.
    return !isCurrent() || scanStatus(finderID_) != static_cast<std::int64_t>(ScanState::start);
}

void SuperScanService::ScanRun::step() {
    // A stale run does not advance a ticker, so a replaced run cannot move the new run's progress.
    if (ticker_ && isCurrent()) ticker_->progressStep();
}

SuperScanService::ShowPercentCallback SuperScanService::ScanRun::stepFunction() {
    // The percent value passed in is ignored; each call counts as one step.
    return [self = shared_from_this()](float) { self->step(); };
}

SuperScanService::ProgressCallback SuperScanService::ScanRun::progress() {
    return [self = shared_from_this()](const std::string& path, std::int64_t size) {
        if (self->callbacks_.progress && self->isCurrent()) self->callbacks_.progress(path, size);
    };
}

void SuperScanService::ScanRun::deliver(std::function<void()> block) {
    // Without a completion queue, results are delivered on the main queue.
    if (!completionQueue_) {
        platform::dispatch::mainQueue()->async(std::move(block));
        return;
    }
    // Try-lock runs: a completion submitted from inside a locked block of the same queue runs
    // after that block, never inside it. When every attempt fails the completion still runs, on
    // the queue, which keeps it serialised: a lost category would leave the scan running for ever.
    auto shared = std::make_shared<std::function<void()>>(std::move(block));
    completionQueue_->globalThrowFailSafetyRunRetrying([shared] { (*shared)(); },
                                                       [shared](threadloom::JThreadSatefy::THREADRUNERROR outcome) {
        if (outcome != threadloom::JThreadSatefy::THREADRUNERROR::SUCCESS) (*shared)();
    });
}

void SuperScanService::ScanRun::completeCategory(std::size_t position, CategoryResult result) {
    deliver([self = shared_from_this(), position, result = std::move(result)]() mutable {
        // Completions after finish, from a stale run or for a position already seen are dropped,
        // so each category is counted once.
        if (self->finished_ || !self->isCurrent() || !self->completed_.insert(position).second) return;
        // The size reported to singleDone is the merged file bytes plus folder bytes, or 0 when no
        // totals came back.
        std::int64_t size = result.second ? result.second->fileSize + result.second->folderSize : 0;
        self->results_[static_cast<std::int64_t>(position)] = std::move(result);
        if (self->callbacks_.singleDone) self->callbacks_.singleDone(static_cast<std::int64_t>(position), size);
        // The run finishes when the number of distinct positions reaches the category count given
        // at start.
        if (self->completed_.size() == self->categoryCount_) self->finish();
    });
}

void SuperScanService::ScanRun::completeEmpty() {
    // Everything runs on the main queue first, then goes through deliver, so an empty scan
    // completes on the same path as a normal one.
    platform::dispatch::mainQueue()->async([self = shared_from_this()] {
        if (!self->isCurrent()) return;
        // No step will ever come: stop the ticker now rather than at its first tick.
        if (self->ticker_) self->ticker_->stopTime();
        self->deliver([self] {
            if (self->finished_ || !self->isCurrent()) return;
            self->finish();
        });
    });
}

void SuperScanService::ScanRun::finish() {
    // finished_ is set first, so later completions are ignored even when finishScan refuses
    // because a newer run has begun; in that case nothing is logged and done is not called.
    finished_ = true;
    if (!finishScan(finderID_, generation_)) return;
    LogService::shard().log(LogService::LogLevel::Info, finishLine_);
    if (callbacks_.done) callbacks_.done(results_);
}

}  // namespace kelvra
