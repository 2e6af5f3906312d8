/*
 * Reads a byte range of a file on the global queue that matches the target queue's QoS. Each chunk
 * is handed to the handler on the target queue, followed by one final call marked done that
 * carries the errno value (zero at end of file). A failed open yields only that final call.
 */
#include "platform/dispatch/FileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/dispatch/Dispatch.h"

namespace platform::dispatch {

void readFileInChunks(FileReadRequest request, const QueuePtr& queue, FileReadHandler handler) {
    // The handler is shared so that each posted delivery can copy the pointer instead of moving
    // the handler.
    auto shared = std::make_shared<FileReadHandler>(std::move(handler));
    globalQueue(queue->qos())->async([request = std::move(request), queue, shared] {
        auto deliver = [&](bool done, std::vector<std::uint8_t> data, int error) {
            queue->async([shared, done, data = std::move(data), error]() mutable {
                (*shared)(done, std::move(data), error);
            });
        };
        int fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            deliver(true, {}, errno);
            return;
        }
        // A chunk size of zero becomes one so the loop always advances. With no length given, the
        // read runs to end of file.
        std::size_t chunk = std::max<std::size_t>(request.chunkSize, 1);
        std::uint64_t remaining = request.length.value_or(UINT64_MAX);
        auto position = static_cast<off_t>(request.offset);
        int error = 0;
        while (remaining > 0) {
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, remaining)));
            ssize_t got = ::pread(fd, buffer.data(), buffer.size(), position);
            if (got < 0) {
                // An interrupted read retries at the same position.
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            if (got == 0) break;
            buffer.resize(static_cast<std::size_t>(got));
            position += got;
            remaining -= static_cast<std::uint64_t>(got);
            deliver(false, std::move(buffer), 0);
        }
        ::close(fd);
        deliver(true, {}, error);
    });
}

}  // namespace platform::dispatch
