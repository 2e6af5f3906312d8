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

    // The resource keys of a picture record.
    static URLResourceKeySet pictureKeys();
};

}  // namespace kelvra
