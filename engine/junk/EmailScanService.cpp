#include "engine/junk/EmailScanService.h"

#include "platform/foundation/PropertyList.h"

namespace kelvra {

using platform::foundation::PropertyList;

std::vector<std::string> EmailScanService::getMailAttachmentsDirectoryId(const platform::foundation::URL& url) {
    std::vector<std::string> identifiers;
    if (url.isEmpty()) return identifiers;
    const auto info = PropertyList::readFile(url.path() + "/PersistenceInfo.plist");
    if (!info || !info->dictionary()) return identifiers;
    for (const auto& [key, value] : *info->dictionary()) {
        if (key.find("VersionDirectoryIdentifiers") == std::string::npos || !value.dictionary()) continue;
        for (const auto& [innerKey, innerValue] : *value.dictionary()) {
            if (const std::string* text = innerValue.string()) identifiers.push_back(*text);
        }
    }
    return identifiers;
}

bool EmailScanService::attachmentsFilter(const URLResourceValues& values,
                                         platform::foundation::DirectoryEnumerator* enumerator) {
    if (!values.path) return false;
    const int level = enumerator ? enumerator->level() : 0;
    if (level <= 3) return false;
    if (values.path->find("/Attachments/") == std::string::npos) return false;
    return values.isDirectory.has_value() && !*values.isDirectory;
}

}  // namespace kelvra
