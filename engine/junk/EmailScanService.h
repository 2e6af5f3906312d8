#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// Scans the mail feature: message attachments below the user's Mail folder, and the items
// directly inside the rule folders of its other categories.
class EmailScanService : public SuperScanService {
public:
    // "pro" scans (scanProEmailJunk); any other word does nothing.
    static void scanEmailJunk(const FeatureInformationPtr& featureInfo, const std::string& version,
                              ProgressCallback progress, ShowPercentCallback showPercent,
                              SingleDoneCallback singleDone, DoneCallback done,
                              const std::shared_ptr<threadloom::SerialGCDService>& dispatch);
    // Returns at once; refused silently while the feature's scan runs. A category of kind
    // EmailAttachment walks the whole Mail folder of the home folder through attachmentsFilter
    // (its own folders are not used); any other category lists the visible items directly inside
    // its folders. Completions on the main queue: singleDone (position, bytes) per category, then
    // done exactly once with every category keyed by its position, also after a stop.
    static void scanProEmailJunk(
        const FeatureInformationPtr& featureInfo, ProgressCallback progress, ShowPercentCallback showPercent,
        SingleDoneCallback singleDone, DoneCallback done,
        const std::shared_ptr<threadloom::SerialGCDService>& dispatch,
        std::chrono::milliseconds tickInterval = PercentService::kDefaultTickInterval);

    // The version identifiers of a mail store: the text values of every dictionary in its
    // "PersistenceInfo.plist" whose key contains "VersionDirectoryIdentifiers". The file is read
    // where it lies; a missing or unreadable file gives an empty list.
    static std::vector<std::string> getMailAttachmentsDirectoryId(const platform::foundation::URL& url);
    // Keeps a file (not a folder; an unknown kind counts as a folder) more than three levels below
    // the Mail folder whose path contains "/Attachments/" (case-sensitive). Without an enumerator
    // the level counts as 0. Never skips a folder's contents.
    static bool attachmentsFilter(const URLResourceValues& values,
                                  platform::foundation::DirectoryEnumerator* enumerator);
    // Keeps every item.
    static bool filter(const URLResourceValues& values,
                       platform::foundation::DirectoryEnumerator* enumerator);
};

}  // namespace kelvra
