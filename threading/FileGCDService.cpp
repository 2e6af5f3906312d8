/*
 * Reads files on global-queue threads, either into one buffer or as the chunks of a platform
 * chunked read. The whole-file path loops over blocking read calls until end of file. The chunked
 * path hands each delivered chunk to a private SerialGCDService. That service's serial queue
 * appends the chunk to a shared list and finally passes the list to the caller, so pieces and the
 * completion keep their arrival order.
 */
#include "threading/FileGCDService.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/FileRead.h"
#include "threading/SerialGCDService.h"

namespace threadloom {
namespace {
// Counts chunked reads only; each one pre-increments it, so the first chunked read's queue is
// FILEQUEUE-1.
std::atomic<std::int64_t> fileQueueIndex{0};

FileGCDService::Data readWholeFile(const std::string& path) {
    FileGCDService::Data bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is retried rather than treated as an error.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            bytes.clear();  // a partial file is not the file's contents
            break;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}
}  // namespace

std::int64_t FileGCDService::index() { return fileQueueIndex.load(); }

void FileGCDService::readAllDataInFile(const platform::foundation::URL& filePath, std::function<void(Data)> finish) {
    // A non-file URL becomes an empty path, which the job turns into an empty buffer without
    // opening anything.
    std::string path = filePath.isFileURL() ? filePath.path() : std::string();
    platform::dispatch::globalQueue()->async([path, finish = std::move(finish)] {
        Data bytes = path.empty() ? Data() : readWholeFile(path);
        if (finish) finish(std::move(bytes));
    });
}

void FileGCDService::readArrayDataInFile(const platform::foundation::URL& filePath,
                                         std::optional<std::int64_t> readLength, std::int64_t offset,
                                         std::function<void(std::vector<Data>)> finish) {
    std::string path = filePath.isFileURL() ? filePath.path() : std::string();
    platform::dispatch::globalQueue()->async([path, readLength, offset, finish = std::move(finish)] {
        auto pieces = std::make_shared<std::vector<Data>>();  // only touched on `merge`'s queue
        auto merge = std::make_shared<SerialGCDService>(SerialGCDService::GCDQOS::High);
        auto channel = platform::dispatch::makeSerialQueue("FILEQUEUE-" + std::to_string(++fileQueueIndex),
                                                           platform::dispatch::QoS::UserInteractive);
        platform::dispatch::FileReadRequest request;
        // An empty path opens nothing, like any missing file.
        request.path = path;
        // Negative offsets and lengths are clamped to zero before the unsigned cast, so an offset
        // of -5 reads from 0 rather than wrapping to a huge value.
        request.offset = static_cast<std::uint64_t>(offset > 0 ? offset : 0);
        if (readLength) request.length = static_cast<std::uint64_t>(*readLength > 0 ? *readLength : 0);
        auto failed = std::make_shared<bool>(false);  // only touched on `channel`
        platform::dispatch::readFileInChunks(
            std::move(request), channel,
            [merge, pieces, failed, finish](bool done, Data data, int error) {
                // Once any chunk reports an error, that chunk and every later one are dropped, so
                // the pieces stay a leading part of the requested range.
                if (error != 0) *failed = true;
                // Plain runs on the private serial queue: order is all that is needed, and a
                // guarded run would drop the completion if the mutex had failed.
                if (!*failed && !data.empty())
                    merge->globalRun([pieces, data = std::move(data)]() mutable { pieces->push_back(std::move(data)); });
                // The completion is queued behind any append from the same call, so a final chunk
                // that arrives together with done is still in the list finish receives.
                if (done)
                    merge->globalRun([pieces, finish] {
                        if (finish) finish(std::move(*pieces));
                    });
            });
    });
}

}  // namespace threadloom
