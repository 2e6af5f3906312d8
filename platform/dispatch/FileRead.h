#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

// One delivery of a chunked read: a piece of the file (possibly empty), and on the last delivery
// `done` with `error` 0 or the errno that ended the read.
using FileReadHandler = std::function<void(bool done, std::vector<std::uint8_t> data, int error)>;

struct FileReadRequest {
    std::string path;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> length;  // absent: to the end of the file
    std::size_t chunkSize = 64 * 1024;
};

// Reads off the caller's thread and delivers each piece, then one final `done`, to `handler` on
// `queue` (in file order when `queue` is serial). A file that can't be opened gives just the
// final delivery with its errno. The handler is called last exactly once with done = true.
void readFileInChunks(FileReadRequest request, const QueuePtr& queue, FileReadHandler handler);

}  // namespace platform::dispatch
