#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "platform/foundation/URL.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

// Lists the backups that mobile devices left in the user's library, each titled with the device's
// display name from the backup's own Info.plist.
class iTunesScanService : public SuperScanService {
public:
    // "pro" scans (scanProiTunesJunk); any other word does nothing.
    static void scaniTunesJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                               ProgressCallback progress, ShowPercentCallback showPercent,
                               SingleDoneCallback singleDone, DoneCallback done,
                               const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // Returns at once; refused without any callback while the feature's scan runs. The direct,
    // visible children of every category folder, zero-size ones without a record. `progress`,
    // `showPercent`, singleDone (per category, in completion order, keyed by position) and done
    // (exactly once, also after stopScan and for a feature without categories) on the main queue;
    // `dispatch` serves the walk's own merges.
    static void scanProiTunesJunk(
        const FeatureInformationPtr& featureInfo, ProgressCallback progress, ShowPercentCallback showPercent,
        SingleDoneCallback singleDone, DoneCallback done,
        const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
        std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval);

    // The path part that marks a record as a device backup.
    static const std::string& backupFolderMarker();
    // The title of the backup in `folder`: the "Display Name" text of its Info.plist, "" when the key
    // is missing or not a text; nothing when the file is missing or no readable dictionary.
    static std::optional<std::string> backupTitle(const platform::foundation::URL& folder);
};

}  // namespace kelvra
