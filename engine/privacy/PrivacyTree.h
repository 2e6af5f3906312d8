#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FileInformation.h"
#include "engine/privacy/PrivacyScanService.h"
#include "platform/foundation/URL.h"

namespace kelvra {

// Makes the records of the privacy result tree with the fields every source shares.
class PrivacyTree {
public:
    using BrowserOperationStatus = PrivacyScanService::BrowserOperationStatus;

    // A source category of kind Privacy, empty, finderID 0, description from PrivacyDescDict.
    static CategoryInformationPtr makeSourceCategory(const FeatureInformationPtr& feature, const std::string& title,
                                                     const ImageName& icon,
                                                     PrivacyScanService::PrivacyStatusInfo source);

    // A browser kind node: numbered `finderID`, titled and iconed after its kind, tagged with it.
    static FileInformationPtr makeKindNode(const CategoryInformationPtr& category, BrowserOperationStatus kind,
                                           std::int64_t finderID, const platform::foundation::URL& store,
                                           std::int64_t fileKind, const ImageName& icon);
    static std::string kindTitle(BrowserOperationStatus kind);

    // A trace record under `node`: size 0, no icon, deletable, parentFinderID 0.
    static FileInformationPtr makeTraceRecord(const CategoryInformationPtr& category, const FileInformationPtr& node,
                                              std::int64_t finderID, std::string title, Date date,
                                              platform::foundation::URL url, std::any key, std::int64_t fileKind,
                                              std::int64_t levelInt);

    // The record of one listed local-storage item (title, icon, size and kind from the item), or
    // none when the item cannot be read.
    static FileInformationPtr makeLocalStorageRecord(const CategoryInformationPtr& category,
                                                     const FileInformationPtr& node, const std::string& path,
                                                     bool withCreationDate);

    // The visible direct children of a folder, files and folders alike, in name order; empty when
    // it cannot be listed.
    static std::vector<std::string> listFolder(const std::string& path);
    // Something is at the path (a link counts, whatever it points to).
    static bool exists(const std::string& path);
    // A regular file, not through a link.
    static bool isRegularFile(const std::string& path);
    // A folder, not through a link.
    static bool isFolder(const std::string& path);
};

}  // namespace kelvra
