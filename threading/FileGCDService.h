#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/URL.h"

namespace threadloom {

// Reads files off the caller's thread: whole, or as the pieces a chunked read delivers.
class FileGCDService {
public:
    using Data = std::vector<std::uint8_t>;

    // Calls `finish` exactly once, on a global-queue thread, with the file's bytes; an unreadable
    // file or a URL that isn't a file URL gives an empty buffer.
    void readAllDataInFile(const platform::foundation::URL& filePath, std::function<void(Data)> finish);
    // Reads `readLength` bytes (to the end when absent) from `offset` and calls `finish` exactly
    // once, on a private serial queue, with the pieces in file order: their concatenation is the
    // bytes read. A read error keeps the pieces read before it; an unopenable file gives none.
    void readArrayDataInFile(const platform::foundation::URL& filePath, std::optional<std::int64_t> readLength,
                             std::int64_t offset, std::function<void(std::vector<Data>)> finish);

    // Chunked reads started so far in this process; the latest one's queue is "FILEQUEUE-<n>".
    static std::int64_t index();
};

}  // namespace threadloom
