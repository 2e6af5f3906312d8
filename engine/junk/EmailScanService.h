#pragma once

#include <string>
#include <vector>

#include "engine/core/URLResourceValues.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/URL.h"

namespace kelvra {

// Scans the mail feature: message attachments below the user's Mail folder, and the items
// directly inside the rule folders of its other categories.
class EmailScanService {
public:
    // The version identifiers of a mail store: the text values of every dictionary in its
    // "PersistenceInfo.plist" whose key contains "VersionDirectoryIdentifiers". The file is read
    // where it lies; a missing or unreadable file gives an empty list.
    static std::vector<std::string> getMailAttachmentsDirectoryId(const platform::foundation::URL& url);
    // Keeps a file (not a folder; an unknown kind counts as a folder) more than three levels below
    // the Mail folder whose path contains "/Attachments/" (case-sensitive). Without an enumerator
    // the level counts as 0. Never skips a folder's contents.
    static bool attachmentsFilter(const URLResourceValues& values, platform::foundation::DirectoryEnumerator* enumerator);
};

}  // namespace kelvra
