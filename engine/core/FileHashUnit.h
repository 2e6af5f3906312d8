#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvra {

// The duplicate engine's whole-file MD5 hasher. One process-wide instance; a scan start sets
// scanState to start and a stop of the duplicate feature to suspend, which makes every hash in
// progress give up at its next chunk. Safe to call from any number of threads at once.
class FileHashUnit {
public:
    static FileHashUnit& shard();

    // Lower-case hexadecimal MD5 of the whole file; nothing for anything but a regular file that
    // could be read to its end (a directory, a link, a pipe or device, a read error) and nothing
    // as soon as scanState is suspend.
    std::optional<std::string> hashFile(const std::string& path) const;

    // Opens `path` for reading only when it is a regular file, never through a link and never
    // waiting on a pipe or device; -1 otherwise. `status` (when given) receives fstat's answer.
    static int openRegularFile(const std::string& path, struct stat* status = nullptr);
    // Reads the open file from its current offset to the end in chunks, handing each to `consume`;
    // false on a read error or when `keepGoing` (checked before each chunk) says no.
    static bool readChunks(int fd, const std::function<void(const unsigned char*, std::size_t)>& consume,
                           const std::function<bool()>& keepGoing);
    static std::string hexString(const unsigned char* bytes, std::size_t length);

    std::atomic<std::int64_t> scanState{0};  // a SuperScanService::ScanState raw value

private:
    FileHashUnit() = default;
};

}  // namespace kelvra
