
/*
 * Finds groups of similar pictures for a feature and regroups them after deletion.
 * scanProAPISimilar starts a run and asks the picture index, once per scan path, for photo
 * libraries and images. finishScanPath merges each path's lists on the serial queue, then
 * readLibraries reads library batches through sortFinish. fingerprintAll and getFPFinish
 * fingerprint one file per key and hand the nodes to NewLSHSearch. If the index finds no pictures,
 * scanProCommonSimilar walks the folders instead, and scanProTerminalSimilar is a separate,
 * simpler pipeline; sortCategory rebuilds the groups and is registered with the clean engine at
 * load time.
 */
#include <algorithm>
#include <set>

#include "engine/clean/HelperCleanService.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/similar/PhotosLibraryReader.h"
#include "engine/similar/PictureIndex.h"
#include "engine/similar/PicturePaths.h"
#include "engine/similar/SimilarScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::URL;

namespace {

// Step count every ticker here is built with. On the index path one step is taken when all paths
// merge, one when all library batches merge, and one at half the fingerprints.
constexpr int kTickerSteps = 4;

// Process-wide run seed shared by setRunSeed and runSeed; the mutex orders the write against reads
// from concurrent scan starts.
struct SeedSlot {
    std::mutex mutex;
    std::optional<std::uint64_t> seed;
};

SeedSlot& seedSlot() {
    // Allocated once and never freed, so the slot stays usable from any thread for the whole
    // process lifetime, including during static destruction.
    static auto* instance = new SeedSlot();
    return *instance;
}

// Returns a copy taken under the lock; nullopt when no seed was set or it was cleared.
std::optional<std::uint64_t> runSeed() {
    std::lock_guard lock(seedSlot().mutex);
    return seedSlot().seed;
}

// Always returns at least one element: empty input gives one empty string, and a trailing newline
// adds a final empty string. For example, "a\nb\n" gives {"a", "b", ""}, so callers must filter
// empty lines.
std::vector<std::string> splitLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const auto newline = output.find('\n', from);
        lines.push_back(
            output.substr(from, newline == std::string::npos ? std::string::npos : newline - from));
        if (newline == std::string::npos) break;
        from = newline + 1;
    }
    return lines;
}

// Each char goes through unsigned char because std::tolower on a negative char value is undefined.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Case-insensitive substring test anywhere in the text, not only at the end, so "/x.PNG/readme"
// also counts. ".jpeg" is listed separately because it does not contain ".jpg".
bool namesPicture(const std::string& text) {
    const std::string lower = lowercased(text);
    return lower.find(".jpeg") != std::string::npos || lower.find(".jpg") != std::string::npos ||
           lower.find(".png") != std::string::npos;
}

// A common picture's key: its whole path with only the final extension removed.
std::string commonKey(const std::string& path) {
    // Keeps the directory part and drops the extension from the name only. For example,
    // "/a/b/c.jpg" gives name "c.jpg", stem "c" and key "/a/b/c"; a path with no slash keeps an
    // empty prefix.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string stem = withoutExtension(name);
    return path.substr(0, path.size() - name.size()) + stem;
}

// Replaces the feature's whole category list with one fresh root, whose child list starts empty,
// and returns that root so the scan can fill it.
CategoryInformationPtr installAllCategory(const FeatureInformationPtr& featureInfo) {
    auto all = std::make_shared<CategoryInformation>(0, 0, "All", ImageName(), 0, "", 1, std::vector<URL>{},
                                                     std::vector<FileInformationPtr>{}, featureInfo,
                                                     std::any(), 0, false);
    all->childrenCateogry = std::vector<CategoryInformationPtr>{};
    featureInfo->categoryInfo = {all};
    return all;
}

// The state one picture scan shares between its jobs; written only in merges on the serial queue.
struct PictureScan {
    PictureScan(SimilarScanRunPtr run, std::vector<URL> scanPaths, std::int64_t thresholdValue,
                CategoryInformationPtr allCategory, SuperScanService::ProgressCallback progress,
                SuperScanService::ShowPercentCallback showPercent,
                SuperScanService::SingleDoneCallback singleDone, SimilarScanService::DoneCallback done,
                SimilarScanService::SerialQueue dispatch, platform::dispatch::QoS qosClass)
        : run(std::move(run)),
          scanPaths(std::move(scanPaths)),
          thresholdValue(thresholdValue),
          allCategory(std::move(allCategory)),
          progress(std::move(progress)),
          showPercent(std::move(showPercent)),
          singleDone(std::move(singleDone)),
          done(std::move(done)),
          dispatch(std::move(dispatch)),
          qosClass(qosClass) {}

    // Compared with isLatest and isFinished in dropped(), so stale merges from a superseded run do
    // nothing.
    SimilarScanRunPtr run;
    std::vector<URL> scanPaths;
    // The default is only used if no constructor value is given; getFPFinish derives the search
    // parameters from it.
    std::int64_t thresholdValue = 3;
    CategoryInformationPtr allCategory;
    SuperScanService::ProgressCallback progress;
    SuperScanService::ShowPercentCallback showPercent;
    SuperScanService::SingleDoneCallback singleDone;
    SimilarScanService::DoneCallback done;
    // The serial queue that every guardedMerge of this scan runs on.
    SimilarScanService::SerialQueue dispatch;
    // Quality of service for the fingerprint jobs only; path queries and library reads use the
    // global queue's default.
    platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background;
    // The Spotlight-path scan takes its progress steps through the feature's ticker slot; the
    // folder walk keeps the ticker it was handed.
    bool indexPath = true;
    // Set only by scanProCommonSimilar; ignored while indexPath is true.
    PercentServicePtr handedTicker;

    // Reaches scanPaths.size() once every path has been merged, which triggers the next phase
    // exactly once.
    std::size_t finishedPathCount = 0;
    // Sets collapse a path reported by more than one scan path or query into one entry.
    std::set<std::string> commonPictureSet;
    std::set<std::string> libraryPictureSet;
    // Library package paths; each is read once by readLibraries.
    std::set<std::string> librarySet;
    // Counts library batches merged, compared with the batch count readLibraries used: the library
    // count, or 1 for the empty case.
    std::size_t finishedBatchCount = 0;
    // Maps picture key to its files; only the last file of each entry is fingerprinted and named
    // in the result node.
    SimilarScanService::PictureTable resultDict;
    // Counts every fingerprint job that reports back, including suspended and failed ones, so it
    // always reaches the job count.
    std::size_t finishedPictureCount = 0;
    std::vector<SimilarNodePtr> resultSet;

    // Once superseded, or once the run has ended, later merges do nothing.
    bool dropped() const { return !run->isLatest() || run->isFinished(); }
    // On the index path the ticker is looked up by finderID on every call, so it finds the one
    // registered at scan start; a null result makes step() do nothing.
    PercentServicePtr ticker() const {
        return indexPath ? SuperScanService::percentService(run->finderID()) : handedTicker;
    }
    void step() const {
        if (auto current = ticker()) current->progressStep();
    }
};

using PictureScanPtr = std::shared_ptr<PictureScan>;

// Each fingerprint job calls this exactly once, even with no fingerprint, so the counter reaches
// finishCount. A suspended job passes an empty key and nullopt, which adds no node.
void getFPFinish(const PictureScanPtr& scan, std::optional<SimilarScanService::Fingerprint> fingerprint,
                 const std::string& key, std::size_t finishCount) {
    SimilarScanService::guardedMerge(
        scan->dispatch, [scan, fingerprint = std::move(fingerprint), key, finishCount] {
            if (scan->dropped()) return;
            ++scan->finishedPictureCount;
            auto found = scan->resultDict.find(key);
            if (fingerprint && found != scan->resultDict.end()) {
                auto& [bits, gray, mean] = *fingerprint;
                scan->resultSet.push_back(
                    std::make_shared<SimilarNode>(found->second.back(), key, bits, gray, mean));
            }
            // Halfway step uses integer halving: with 5 jobs the step falls on the 2nd merge. With
            // 1 job, 1/2 is 0 and is never matched after the increment, so no halfway step is
            // taken.
            if (scan->indexPath && scan->finishedPictureCount == finishCount / 2) scan->step();
            if (scan->finishedPictureCount != finishCount) return;
            // The threshold picks the second search argument: for example t = 8 gives 2 and t = 3
            // gives 3; 6 is passed as is.
            const int t = static_cast<int>(scan->thresholdValue);
            SimilarScanService::NewLSHSearch(scan->dispatch, scan->run, scan->allCategory, scan->resultSet,
                                             scan->resultDict, 6, t > 5 ? 2 : 3, t, scan->showPercent,
                                             scan->done, scan->ticker());
        });
}

// Runs on the serial queue. The count is fixed before any job starts, and each job copies its key
// and last file, so no job reads resultDict.
void fingerprintAll(const PictureScanPtr& scan) {
    const std::size_t count = scan->resultDict.size();
    for (const auto& [key, files] : scan->resultDict) {
        platform::dispatch::globalQueue(scan->qosClass)->async([scan, key = key, file = files.back(), count] {
            if (scan->run->isSuspended()) {
                getFPFinish(scan, std::nullopt, "", count);
                return;
            }
            getFPFinish(scan,
                        SimilarScanService::getFingerprint(file, SimilarScanService::AlgorithmEnum::DHA), key,
                        count);
        });
    }
}

// Batches may arrive in any order; a key present in several libraries ends up with the files of
// the last batch merged.
void sortFinish(const PictureScanPtr& scan, PhotosLibraryReader::Batch batch, std::size_t finishCount) {
    SimilarScanService::guardedMerge(scan->dispatch, [scan, batch = std::move(batch), finishCount] {
        if (scan->dropped()) return;
        ++scan->finishedBatchCount;
        for (const auto& [key, files] : batch) scan->resultDict[key] = files;
        if (scan->finishedBatchCount != finishCount) return;
        if (scan->indexPath) scan->step();
        // Common pictures are added only after every library batch, so a common key equal to a
        // library key replaces that library entry with the single common file.
        for (const auto& path : scan->commonPictureSet)
            scan->resultDict[commonKey(path)] = {URL::fileURL(path, false)};
        // With nothing to fingerprint, the ticker gets a final step and stops, and the run ends
        // with a total of 0 instead of starting the search.
        if (scan->resultDict.empty()) {
            if (auto ticker = scan->ticker()) {
                ticker->progressStep();
                ticker->stopTime();
            }
            LogService::shard().log(LogService::LogLevel::Info, "SimilarScanService Finish");
            scan->run->finish(scan->done, 0);
            return;
        }
        fingerprintAll(scan);
    });
}

// Runs on the serial queue once every scan path is merged.
void readLibraries(const PictureScanPtr& scan) {
    // The no-library case still goes through sortFinish with one empty batch and a count of 1, so
    // common pictures are added and the scan reaches its end.
    if (scan->librarySet.empty() || scan->libraryPictureSet.empty()) {
        sortFinish(scan, {}, 1);
        return;
    }
    const std::size_t count = scan->librarySet.size();
    for (const auto& library : scan->librarySet) {
        // One read per library runs concurrently, each filtered by the collected library picture
        // paths; every result comes back as one sortFinish merge.
        platform::dispatch::globalQueue()->async([scan, library, count] {
            sortFinish(scan, PhotosLibraryReader::readLibrary(library, scan->libraryPictureSet), count);
        });
    }
}

// What one scan path found: library packages, pictures inside libraries, and other pictures.
struct PathPictures {
    std::vector<std::string> library;
    std::vector<std::string> libraryPicture;
    std::vector<std::string> commonPicture;
};

// Lists are merged into the sets before the suspension check, so a stopped scan still holds what
// was found so far.
void finishScanPath(const PictureScanPtr& scan, PathPictures lists) {
    SimilarScanService::guardedMerge(scan->dispatch, [scan, lists = std::move(lists)] {
        if (scan->dropped()) return;
        ++scan->finishedPathCount;
        scan->commonPictureSet.insert(lists.commonPicture.begin(), lists.commonPicture.end());
        scan->libraryPictureSet.insert(lists.libraryPicture.begin(), lists.libraryPicture.end());
        scan->librarySet.insert(lists.library.begin(), lists.library.end());
        // Only the index path stops here on suspension; the walk path checks suspension while
        // walking instead.
        if (scan->indexPath && scan->run->isSuspended()) {
            SimilarScanService::stopSimilar(scan->run, scan->done);
            return;
        }
        if (scan->finishedPathCount != scan->scanPaths.size()) return;
        // The walk path takes no step here and goes straight to reading libraries.
        if (!scan->indexPath) {
            readLibraries(scan);
            return;
        }
        scan->step();
        // Falls back to a folder walk only when the index found no pictures at all; libraries
        // alone do not prevent the fallback. The walk reuses this run and ticker but builds its
        // own scan state.
        if (scan->commonPictureSet.empty() && scan->libraryPictureSet.empty()) {
            SimilarScanService::scanProCommonSimilar(scan->scanPaths, scan->run, scan->thresholdValue,
                                                     scan->allCategory, scan->progress, scan->showPercent,
                                                     scan->singleDone, scan->done, scan->dispatch,
                                                     scan->ticker(), scan->qosClass);
            return;
        }
        readLibraries(scan);
    });
}

// The package of a library picture met outside an inner walk: its path up to the first component
// that holds ".photoslibrary".
std::string packageOf(const std::string& path) {
    // For example, "/U/p/My.photoslibrary/originals/a.jpg" gives "/U/p/My.photoslibrary". With no
    // slash after the marker, or no marker at all, the whole path is returned.
    const auto at = path.find(".photoslibrary");
    if (at == std::string::npos) return path;
    const auto end = path.find('/', at);
    return end == std::string::npos ? path : path.substr(0, end);
}

// Only the last path component is tested for a picture extension. A file inside a
// ".photoslibrary/" folder counts as a library picture and records its package, either the given
// inner-walk package or one derived from the path.
void addToLibrary(const std::string& filePath, const std::optional<std::string>& librarySetName,
                  std::set<std::string>& library, PathPictures& lists) {
    if (!namesPicture(lastComponent(filePath))) return;
    if (filePath.find(".photoslibrary/") != std::string::npos) {
        library.insert(librarySetName ? *librarySetName : packageOf(filePath));
        lists.libraryPicture.push_back(filePath);
        return;
    }
    lists.commonPicture.push_back(filePath);
}

}  // namespace

// Takes effect for runs started afterwards; runSeed reads it under the same lock.
void SimilarScanService::setRunSeed(std::optional<std::uint64_t> seed) {
    std::lock_guard lock(seedSlot().mutex);
    seedSlot().seed = seed;
}

// Keeps every line that itemExists accepts, in output order, without removing duplicates.
void SimilarScanService::handleLibraryLines(const std::string& output, std::vector<std::string>& library) {
    for (const auto& line : splitLines(output))
        if (itemExists(line)) library.push_back(line);
}

// Once the run is suspended, every remaining line is skipped. The others are kept only if the item
// exists and names a picture, then sorted by whether they lie inside a photo library.
void SimilarScanService::handlePictureLines(const std::string& output, const SimilarScanRunPtr& run,
                                            std::vector<std::string>& libraryPicture,
                                            std::vector<std::string>& commonPicture) {
    for (const auto& line : splitLines(output)) {
        if (run && run->isSuspended()) continue;
        if (!itemExists(line) || !namesPicture(line)) continue;
        (line.find(".photoslibrary/") != std::string::npos ? libraryPicture : commonPicture).push_back(line);
    }
}

// For a non-pro version this returns without starting a run or calling any callback.
void SimilarScanService::scanSimilar(const std::vector<URL>& scanPaths,
                                     const FeatureInformationPtr& featureInfo, const std::string& version,
                                     std::int64_t thresholdValue, ProgressCallback progress,
                                     ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                     DoneCallback done, const SerialQueue& dispatch,
                                     platform::dispatch::QoS qosClass) {
    if (!isProVersion(version)) return;
    scanProAPISimilar(scanPaths, featureInfo, thresholdValue, std::move(progress), std::move(showPercent),
                      std::move(singleDone), std::move(done), dispatch, qosClass);
}

void SimilarScanService::scanProAPISimilar(const std::vector<URL>& scanPaths,
                                           const FeatureInformationPtr& featureInfo,
                                           std::int64_t thresholdValue, ProgressCallback progress,
                                           ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                           DoneCallback done, const SerialQueue& dispatch,
                                           platform::dispatch::QoS qosClass) {
    // When start gives no run, only a log line is written and no callback fires.
    auto run = SimilarScanRun::start(featureInfo, runSeed());
    if (!run) {
        LogService::shard().log(LogService::LogLevel::Info, "SimilarScanService Scanning");
        return;
    }
    LogService::shard().log(LogService::LogLevel::Info, "SimilarScanService Start");
    auto scan = std::make_shared<PictureScan>(run, scanPaths, thresholdValue, installAllCategory(featureInfo),
                                              std::move(progress), std::move(showPercent),
                                              std::move(singleDone), std::move(done), dispatch, qosClass);
    // Registered under the feature's finderID so PictureScan::ticker can find it on every merge.
    auto ticker = std::make_shared<PercentService>(scan->showPercent, kTickerSteps, 0.2f);
    setPercentService(featureInfo->finderID, ticker);
    ticker->startTime();
    if (scanPaths.empty()) {
        // Nothing would ever end such a scan: it ends now.
        guardedMerge(dispatch, [scan, ticker] {
            ticker->stopTime();
            scan->run->finish(scan->done, 0);
        });
        return;
    }
    for (const auto& path : scanPaths) {
        // Each path runs two index queries. A counter shared by both callbacks calls
        // finishScanPath only on the second answer, so each path is merged exactly once with both
        // lists filled.
        platform::dispatch::globalQueue()->async([scan, folder = path.path()] {
            auto lists = std::make_shared<PathPictures>();
            auto queryCount = std::make_shared<int>(0);
            auto handled = [scan, lists, queryCount] {
                if (++*queryCount == 2) finishScanPath(scan, *lists);
            };
            // Lets both queries stop early once the run is suspended.
            auto isStopped = [run = scan->run] { return run->isSuspended(); };
            PictureIndex::realTimeQuery(
                PictureIndex::Query::PhotosLibraries, folder, scan->dispatch,
                [lists, handled](const std::string& output) {
                    handleLibraryLines(output, lists->library);
                    handled();
                },
                isStopped);
            PictureIndex::realTimeQuery(
                PictureIndex::Query::Images, folder, scan->dispatch,
                [scan, lists, handled](const std::string& output) {
                    handlePictureLines(output, scan->run, lists->libraryPicture, lists->commonPicture);
                    handled();
                },
                isStopped);
        });
    }
}

void SimilarScanService::scanProCommonSimilar(const std::vector<URL>& scanPaths, const SimilarScanRunPtr& run,
                                              std::int64_t thresholdValue,
                                              const CategoryInformationPtr& allCategory,
                                              ProgressCallback progress, ShowPercentCallback showPercent,
                                              SingleDoneCallback singleDone, DoneCallback done,
                                              const SerialQueue& dispatch, PercentServicePtr percentService,
                                              platform::dispatch::QoS qosClass) {
    // A superseded or ended run is ignored without calling done; a suspended one is stopped
    // through stopSimilar.
    if (!run->isLatest() || run->isFinished()) return;
    if (run->isSuspended()) {
        stopSimilar(run, done);
        return;
    }
    auto scan = std::make_shared<PictureScan>(run, scanPaths, thresholdValue, allCategory,
                                              std::move(progress), std::move(showPercent),
                                              std::move(singleDone), std::move(done), dispatch, qosClass);
    // With indexPath false, step() is never called on this scan; the handed ticker only receives
    // the final step of the empty-result branch and is passed on to the search.
    scan->indexPath = false;
    scan->handedTicker = std::move(percentService);
    // The walk runs here, inside the caller's merge: it submits the path merges and never waits for them.
    for (const auto& path : scanPaths) {
        PathPictures lists;
        std::set<std::string> library;
        // Hidden entries and package contents are skipped, so photo library packages are not
        // entered by this walk.
        DirectoryEnumerator walk(
            path.path(), EnumerationOptions::SkipHidden | EnumerationOptions::SkipPackageContents, {}, true);
        if (walk.isOpen()) {
            while (const auto* entry = walk.next()) {
                // Suspension ends this path's walk early, but its partial lists are still merged
                // below.
                if (run->isSuspended()) break;
                // Any entry whose name contains "photoslibrary" is walked separately, including
                // its package contents, and every item is attributed to that package. The entry
                // itself is not checked as a picture.
                if (entry->name.find("photoslibrary") != std::string::npos) {
                    const std::string package = entry->path;
                    DirectoryEnumerator inner(package, EnumerationOptions::SkipHidden);
                    while (const auto* item = inner.next()) addToLibrary(item->path, package, library, lists);
                    continue;
                }
                addToLibrary(entry->path, std::nullopt, library, lists);
            }
        }
        // The set keeps each package once per path before the lists are merged.
        lists.library.assign(library.begin(), library.end());
        finishScanPath(scan, std::move(lists));
    }
    // With no scan paths no path merge would ever reach its count, so an empty batch drives
    // sortFinish to finish the run with 0.
    if (scanPaths.empty()) sortFinish(scan, {}, 1);
}

void SimilarScanService::scanProTerminalSimilar(const std::vector<URL>& scanPaths,
                                                const FeatureInformationPtr& featureInfo, std::int64_t,
                                                ProgressCallback, ShowPercentCallback showPercent,
                                                SingleDoneCallback, DoneCallback done,
                                                const SerialQueue& dispatch) {
    // The threshold and the progress and single-done callbacks are ignored here; the search uses
    // fixed parameters, and the ticker is not registered by finderID.
    auto run = SimilarScanRun::start(featureInfo, runSeed());
    if (!run) return;
    auto all = installAllCategory(featureInfo);
    auto ticker = std::make_shared<PercentService>(showPercent, kTickerSteps, 0.2f);
    ticker->startTime();
    // The end of the scan: the ticker stopped, the state end (latest run only), `done` once.
    DoneCallback endStep = [run, ticker, done](const FeatureInformationPtr& feature, std::int64_t total) {
        ticker->stopTime();
        SuperScanService::finishScan(run->finderID(), run->generation());
        if (done) done(feature, total);
    };
    // With no scan paths nothing would call endStep, so the run is finished right away on the
    // serial queue.
    if (scanPaths.empty()) {
        guardedMerge(dispatch, [run, endStep] { run->finish(endStep, 0); });
        return;
    }
    // Scan-wide state shared by every query callback and fingerprint merge of this call.
    struct TerminalScan {
        PictureSetTable table;
        std::size_t handledPaths = 0;
        std::size_t fingerprinted = 0;
        std::vector<SimilarNodePtr> records;
    };
    auto state = std::make_shared<TerminalScan>();
    const std::size_t pathCount = scanPaths.size();
    // Every fingerprint job reports once; a missing fingerprint still counts toward finishCount
    // but adds no record.
    auto pictureMerge = [run, state, all, dispatch, endStep, ticker](std::optional<Fingerprint> fingerprint,
                                                                     URL file, std::size_t finishCount) {
        guardedMerge(dispatch, [=] {
            if (!run->isLatest() || run->isFinished()) return;
            ++state->fingerprinted;
            if (fingerprint) {
                // A record is named by its picture key, so the grouping finds every record in the table.
                auto& [bits, gray, mean] = *fingerprint;
                state->records.push_back(
                    std::make_shared<SimilarNode>(file, terminalKey(file.path()), bits, gray, mean));
            }
            if (state->fingerprinted != finishCount) return;
            ticker->progressStep();
            // The search receives records and the table keyed the same way, and endStep as its
            // completion.
            LSHSearch(dispatch, run, all, state->records, state->table, 6, 3, 3, endStep);
        });
    };
    platform::dispatch::globalQueue()->async(
        [scanPaths, run, state, dispatch, pathCount, pictureMerge, endStep, ticker] {
            for (const auto& folder : scanPaths) {
                // One images query per folder, with no stop check passed; libraries are not
                // queried on this path.
                PictureIndex::realTimeQuery(
                    PictureIndex::Query::Images, folder.path(), dispatch,
                    [=](const std::string& output) {
                        if (!run->isLatest() || run->isFinished()) return;
                        for (const auto& line : splitLines(output)) {
                            if (line.empty() || !namesPicture(line) || !itemExists(line)) continue;
                            state->table[terminalKey(line)].insert(URL::fileURL(line, false));
                        }
                        // Only the callback that brings the answered count up to pathCount goes on
                        // to pick and fingerprint files.
                        if (++state->handledPaths < pathCount) return;
                        if (state->table.empty()) {
                            ticker->progressStep();
                            run->finish(endStep, 0);
                            return;
                        }
                        std::vector<URL> picked;
                        // One file per key: the one with the greatest path string. For example, of
                        // "/a/IMG_1.jpg" and "/b/IMG_1.png" the "/b" file is picked.
                        for (const auto& [key, files] : state->table) {
                            picked.push_back(*std::max_element(
                                files.begin(), files.end(),
                                [](const URL& a, const URL& b) { return a.path() < b.path(); }));
                        }
                        ticker->progressStep();
                        for (const auto& file : picked) {
                            platform::dispatch::globalQueue(platform::dispatch::QoS::Background)
                                ->async([file, count = picked.size(), pictureMerge] {
                                    pictureMerge(getFingerprint(file, AlgorithmEnum::DHA), file, count);
                                });
                        }
                    },
                    {});
            }
        });
}

// Name without extension; inside a photo library it is cut at the first underscore. For example,
// "/L.photoslibrary/originals/ABC_1_105.jpeg" gives "ABC" and "/x/IMG_1.png" gives "IMG_1". A
// library name with no underscore is kept whole.
std::string SimilarScanService::terminalKey(const std::string& path) {
    std::string key = withoutExtension(lastComponent(path));
    if (path.find(".photoslibrary/") != std::string::npos) key = key.substr(0, key.find('_'));
    return key;
}

// Returns the bytes deleted, the pictures whose deletion is pending or failed, and their error
// texts joined with no separator. Groups are renumbered and resized in place.
std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> SimilarScanService::sortCategory(
    const CategoryInformationPtr& allCategory) {
    std::int64_t deleted = 0;
    std::vector<FileInformationPtr> failed;
    std::string text;
    std::vector<FileInformationPtr> keptGroups;
    for (const auto& group : allCategory->childrens) {
        std::size_t removed = 0;
        std::vector<FileInformationPtr> kept;
        for (const auto& picture : group->childrens) {
            // Deleted pictures leave the group and add their size to the total; pending or failed
            // ones are reset, reported and kept; all others are kept as they are.
            const auto status = picture->deleteStatus.load();
            if (status == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess)) {
                ++removed;
                deleted += picture->size;
                continue;
            }
            if (status == static_cast<std::int64_t>(DeleteStatus::Deleteing) ||
                status == static_cast<std::int64_t>(DeleteStatus::DeleteError)) {
                picture->state = 0;
                failed.push_back(picture);
                text += picture->deleteErrorDesc;
            }
            kept.push_back(picture);
        }
        // A group whose every picture went is dropped untouched.
        if (removed == group->childrens.size()) continue;
        // Surviving pictures get finderIDs 0..n-1 in order, and the group size is recomputed from
        // them.
        group->childrens = std::move(kept);
        std::int64_t size = 0;
        for (std::size_t j = 0; j < group->childrens.size(); ++j) {
            group->childrens[j]->setFinderID(static_cast<std::int64_t>(j));
            group->childrens[j]->state = 0;
            size += group->childrens[j]->size;
        }
        group->size = size;
        group->state = 0;
        // A group left with fewer than two pictures is dropped, though its pictures were already
        // renumbered and reset. For example, a pair with one picture deleted is dropped, while a
        // trio with one deleted stays.
        if (group->childrens.size() >= 2) keptGroups.push_back(group);
    }
    allCategory->childrens = std::move(keptGroups);
    std::int64_t total = 0;
    // Kept groups are renumbered 0..n-1, and the root size becomes the sum of their sizes.
    for (std::size_t i = 0; i < allCategory->childrens.size(); ++i) {
        allCategory->childrens[i]->setFinderID(static_cast<std::int64_t>(i));
        allCategory->childrens[i]->state = 0;
        total += allCategory->childrens[i]->size;
    }
    allCategory->state = 0;
    allCategory->size = total;
    return {deleted, std::move(failed), std::move(text)};
}

namespace {

// The clean engine asks for the similar images' regrouping through its registry.
const bool registeredRegrouping = [] {
    auto regroupers = CleanRegroupers::get();
    regroupers.similar = [](const CategoryInformationPtr& allCategory) {
        RegroupResult result;
        auto [deleted, failed, text] = SimilarScanService::sortCategory(allCategory);
        result.deleteSize = deleted;
        result.errorFiles = std::move(failed);
        result.errorText = std::move(text);
        return result;
    };
    CleanRegroupers::set(regroupers);
    return true;
}();

}  // namespace

}  // namespace kelvra
