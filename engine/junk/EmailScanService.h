#pragma once

#include <string>
#include <vector>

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
};

}  // namespace kelvra
