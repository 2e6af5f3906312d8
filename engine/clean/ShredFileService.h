#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kelvra {

// Overwrites one regular file's own blocks three times (0xFF, random, 0x00), syncing each pass
// to the disk, and reads the last pass back. It neither removes nor renames the file.
// Built into the engine (run as the user) and into the privileged helper (run as root), so it
// uses nothing but the C and C++ libraries.
//
// The file is opened for writing without truncation and without following a link, and must be
// a regular file: a link is refused, never followed, so no file outside the caller's selection
// is ever written. On copy-on-write file systems and flash disks the old blocks may survive
// elsewhere; no overwrite can rule that out.
class ShredFileService {
public:
    // {"TRUE": ""} after every pass and the read-back succeeded, else {"FALSE": the messages of the
    // step that failed}.
    using Result = std::map<std::string, std::string>;

    // Files below this size are written with one buffer per pass, larger ones in blocks.
    static constexpr int64_t kDefaultOneBufferLimit = 26214400;
    static constexpr size_t kBlockSize = 1u << 20;

    explicit ShredFileService(std::string shredPath);

    Result shredFile();
    // The same for the entry `name` of the open folder `directoryFd`; the caller has resolved the
    // folder without following links.
    Result shredFileAt(int directoryFd, const std::string& name);

    const std::string& shredPath() const { return shredPath_; }
    void setOneBufferLimit(int64_t limit) { oneBufferLimit_ = limit; }
    // Refuses a file with more than one name ("more than one link"): run as root, a second name
    // in a folder the user may write would carry the overwrite to a file the user cannot reach.
    void setSingleLinkOnly(bool singleLinkOnly) { singleLinkOnly_ = singleLinkOnly; }

    static bool succeeded(const Result& result) { return result.count("TRUE") != 0; }
    static std::string message(const Result& result);

private:
    bool writePass(int fd, int64_t size, int fillByte, bool random, std::string& error);
    bool verify(int fd, int64_t size, std::string& error);

    std::string shredPath_;
    int64_t oneBufferLimit_ = kDefaultOneBufferLimit;
    uint64_t randomState_ = 0;
    bool singleLinkOnly_ = false;
};

}  // namespace kelvra
