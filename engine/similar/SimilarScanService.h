#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/PercentService.h"
#include "engine/core/SuperScanService.h"
#include "engine/similar/PictureDecoder.h"
#include "engine/similar/SimilarNode.h"
#include "engine/similar/SimilarScanRun.h"
#include "platform/dispatch/QoS.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// The similar-image search: fingerprints, grouping and the stop of a scan. Every operation is
// class-level; per-scan state lives in the scan's SimilarScanRun and in what each call makes.
class SimilarScanService : public SuperScanService {
public:
    enum class AlgorithmEnum { DHA, AHA, PHA };
    // Fingerprint, gray samples and mean samples of one picture.
    using Fingerprint = std::tuple<std::vector<int>, std::vector<int>, std::vector<int>>;
    using DoneCallback = SimilarScanRun::DoneCallback;
    using SerialQueue = std::shared_ptr<threadloom::SerialGCDService>;
    // Picture key → the picture's files: the first is shown, the last fingerprinted.
    using PictureTable = std::map<std::string, std::vector<URL>>;
    using PictureSetTable = std::map<std::string, std::set<URL>>;

    static inline double resizeImgWidth = 40;
    static inline double resizeImgHeight = 40;

    // Nothing when the picture cannot be read. DHA: 36 values from a 7 × 6 grid, AHA: 36 from 6 × 6,
    // PHA: 36 from 12 × 12. Safe on any thread.
    static std::optional<Fingerprint> getFingerprint(const URL& inputImg, AlgorithmEnum algorithmEnum,
                                                     const PictureLimits& limits = {});
    static std::vector<int> DHAAlgorithm(const std::vector<int>& data, int skipValue);
    static std::vector<int> AHAAlgorithm(int arrayLength, const std::vector<int>& data);
    static std::vector<int> PHAAlgorithm(const std::vector<int>& sourceData, int width, int height,
                                         int fingerprintSize);
    static std::int64_t stringBinary2Dec(const std::string& num);

    // The DCT hash of a picture file through the picture helpers: R × K gray bytes of the picture
    // shrunk to R/2 × K/2 points at backing scale 2; nothing for an extension other than jpeg,
    // jpg, png or tiff (case kept), or when any step fails.
    static std::optional<std::vector<int>> getPHashFingerprint(const URL& inputImg, int row, int column,
                                                               int fingerprintSize);

    // Logs "SimilarScanService stopSimilar Supend" and ends the run: state end and done(featureInfo, 0)
    // for the latest run, once; on the calling thread.
    static void stopSimilar(const SimilarScanRunPtr& run, const DoneCallback& done);

    // Runs `block` on the serial queue under its mutex, resubmitting a failed guarded run a bounded
    // number of times and then running it on the queue without the mutex: never lost, never twice.
    static void guardedMerge(const SerialQueue& serialQueue, std::function<void()> block);

    // Groups the fingerprinted pictures of a scan into group records of `allCategory`: LSH tables
    // and search, the member check against each head, the exact small-set pass below 100 picture
    // keys, the shared-key fallback. `done` comes exactly once, on the serial queue inside the last
    // merge (before returning for an empty resultSet): with 0 through stopSimilar when the run is
    // stopped, else with the bytes of the picture records made. A superseded run gets no `done`.
    static void NewLSHSearch(const SerialQueue& serialQueue, const SimilarScanRunPtr& run,
                             const CategoryInformationPtr& allCategory, std::vector<SimilarNodePtr> resultSet,
                             const PictureTable& resultDict, int cutLength, int tablethreshold,
                             int valuethreshold, std::function<void(float)> showPercent, DoneCallback done,
                             PercentServicePtr percentService);
    // The older grouping: a table of file sets (the file with the smallest path is shown), no stop
    // check before the build, no ticker, no small-set pass, no fallback; the state is left alone.
    static void LSHSearch(const SerialQueue& serialQueue, const SimilarScanRunPtr& run,
                          const CategoryInformationPtr& allCategory, std::vector<SimilarNodePtr> resultSet,
                          const PictureSetTable& resultDict, int cutLength, int tablethreshold,
                          int valuethreshold, DoneCallback done);

    // Groups records through a BK-tree into the sub-categories "Similar" and "Duplicate" of
    // `allCategory`. Runs on the caller's thread; nothing in the scans calls it.
    static void bkSearch(const std::vector<SimilarNodePtr>& resultSet,
                         const CategoryInformationPtr& allCategory);

    // ---- Scans. Each ends with exactly one `done` on `dispatch`, also after a stop; a second start
    // while a scan of the feature runs is refused. A run superseded by a later start drops its
    // merges and its `done` and never touches the feature's state.

    // "pro" runs scanProAPISimilar; any other version does nothing.
    static void scanSimilar(const std::vector<URL>& scanPaths, const FeatureInformationPtr& featureInfo,
                            const std::string& version, std::int64_t thresholdValue,
                            ProgressCallback progress, ShowPercentCallback showPercent,
                            SingleDoneCallback singleDone, DoneCallback done, const SerialQueue& dispatch,
                            platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background);
    // Pictures and Photos libraries through the picture index, libraries read through their
    // database, fingerprints on global jobs at `qosClass`, then the grouping. When the index finds
    // no picture, the folder walk takes over. An empty `scanPaths` ends at once with 0.
    static void scanProAPISimilar(const std::vector<URL>& scanPaths, const FeatureInformationPtr& featureInfo,
                                  std::int64_t thresholdValue, ProgressCallback progress,
                                  ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                  DoneCallback done, const SerialQueue& dispatch,
                                  platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background);
    // The folder walk of a running scan, called inside its last path merge: walks every path on the
    // calling thread (entering Photos libraries), then goes on as the index path does.
    static void scanProCommonSimilar(const std::vector<URL>& scanPaths, const SimilarScanRunPtr& run,
                                     std::int64_t thresholdValue, const CategoryInformationPtr& allCategory,
                                     ProgressCallback progress, ShowPercentCallback showPercent,
                                     SingleDoneCallback singleDone, DoneCallback done,
                                     const SerialQueue& dispatch, PercentServicePtr percentService,
                                     platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background);
    // The index-only scan grouped by LSHSearch at level 3, with a ticker of its own.
    static void scanProTerminalSimilar(const std::vector<URL>& scanPaths,
                                       const FeatureInformationPtr& featureInfo, std::int64_t thresholdValue,
                                       ProgressCallback progress, ShowPercentCallback showPercent,
                                       SingleDoneCallback singleDone, DoneCallback done,
                                       const SerialQueue& dispatch);

    // After a clean: deleted pictures and groups of fewer than two leave the tree, the rest is
    // renumbered and unticked. Returns (bytes deleted, failed records, their error texts joined).
    static std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string> sortCategory(
        const CategoryInformationPtr& allCategory);

    // The probe seed of the runs started from now on (tests and bench tools); none: random.
    static void setRunSeed(std::optional<std::uint64_t> seed);

    // The index answers of one scan path: the package query keeps lines naming an existing item;
    // the picture query keeps existing items whose lower-cased path holds ".jpeg", ".jpg" or
    // ".png", library pictures being those under ".photoslibrary/". Lines are dropped while the
    // run is suspended.
    static void handleLibraryLines(const std::string& output, std::vector<std::string>& library);
    static void handlePictureLines(const std::string& output, const SimilarScanRunPtr& run,
                                   std::vector<std::string>& libraryPicture,
                                   std::vector<std::string>& commonPicture);
    // The index-only scan's picture key: the file name without extension, cut at the first "_"
    // inside a Photos library.
    static std::string terminalKey(const std::string& path);

    // The resource keys of a picture record.
    static URLResourceKeySet pictureKeys();
};

}  // namespace kelvra
