/*
 * Holds one scanned root folder's URL together with the byte sizes and counts of its folders and
 * files, each starting at zero unless given.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/URL.h"

namespace kelvra {

// Totals of one scanned root folder.
class ScanFilesInformation {
public:
    explicit ScanFilesInformation(platform::foundation::URL url, std::int64_t foSize = 0, std::int64_t foNumber = 0,
                                  std::int64_t fiSize = 0, std::int64_t fiNumber = 0)
        : url(std::move(url)), folderSize(foSize), folderNumber(foNumber), fileSize(fiSize), fileNumber(fiNumber) {}

    platform::foundation::URL url;
    // Plain counters that callers add into directly, as mergeCategory does when it sums the totals
    // of several roots.
    std::int64_t folderSize;
    std::int64_t folderNumber;
    std::int64_t fileSize;
    std::int64_t fileNumber;
};

using ScanFilesInformationPtr = std::shared_ptr<ScanFilesInformation>;

}  // namespace kelvra
