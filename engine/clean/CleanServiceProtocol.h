#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FileInformation.h"

namespace kelvra {

// The callback object of one clean. Calls come on the clean's background thread or on the helper
// connection's thread, never on the main queue: implementations hop to the main queue themselves.
class CleanServiceProtocol {
public:
    virtual ~CleanServiceProtocol() = default;
    // Exactly once per clean, as the last call.
    virtual void allFinish(const std::vector<CategoryInformationPtr>& finishCategory, std::int64_t deleteSize,
                           const std::vector<FileInformationPtr>& errorFiles, int errorStatus,
                           const std::string& errorStr) = 0;
    // Part of the interface; the clean engine never calls it.
    virtual void progress(std::int64_t size, const std::string& path) = 0;
    // 0.25, 0.5 and 0.75 on the way; never 1.0.
    virtual void percent(float percent) = 0;
};

}  // namespace kelvra
