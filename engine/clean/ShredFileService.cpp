/*
 * Overwrites one regular file in place and reports the outcome as a one-entry map. shredFileAt
 * checks the entry with a no-follow stat, opens it without following links, and confirms that the
 * open descriptor is the same regular file before writing. It then runs writePass three times
 * (0xFF, random, 0x00), syncing each pass, and verify reads the file back expecting only zero
 * bytes. Random bytes come from a splitmix64 state seeded once per object in the constructor and
 * advanced by every random pass.
 */
#include "engine/clean/ShredFileService.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kelvra {

namespace {

// Marks the random pass and cannot clash with a real byte value of 0 to 255. It is also the pass
// label in error text, so a failed random write reads "-1-fwrite-1 ...".
constexpr int kRandomPass = -1;

// One-conversion formats ignore the second integer, and their callers pass 0. Text longer than 96
// bytes is cut short by snprintf.
std::string formatted(const char* format, int a, int b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// splitmix64: fast, and the pass only has to hide the old bytes, not resist prediction.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The buffer must hold at least size bytes. For the random pass, each 8-byte step takes one state
// value, and a shorter tail takes part of one more value, so 13 bytes consume two values (8 plus
// 5).
void fill(std::vector<uint8_t>& buffer, size_t size, int fillByte, uint64_t& state) {
    if (fillByte != kRandomPass) {
        std::memset(buffer.data(), fillByte, size);
        return;
    }
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint64_t value = nextRandom(state);
        std::memcpy(buffer.data() + i, &value, 8);
    }
    if (i < size) {
        const uint64_t value = nextRandom(state);
        std::memcpy(buffer.data() + i, &value, size - i);
    }
}

}  // namespace

ShredFileService::ShredFileService(std::string shredPath) : shredPath_(std::move(shredPath)) {
    // Seeds from the kernel. If getrandom fails or returns fewer than 8 bytes, the process ID
    // mixed with this object's address is used instead.
    if (getrandom(&randomState_, sizeof randomState_, 0) != static_cast<ssize_t>(sizeof randomState_)) {
        randomState_ = static_cast<uint64_t>(::getpid()) ^ reinterpret_cast<uintptr_t>(this);
    }
}

std::string ShredFileService::message(const Result& result) {
    const auto it = result.find("FALSE");
    return it == result.end() ? std::string() : it->second;
}

ShredFileService::Result ShredFileService::shredFile() {
    return shredFileAt(AT_FDCWD, shredPath_);
}

ShredFileService::Result ShredFileService::shredFileAt(int directoryFd, const std::string& name) {
    std::string error;
    struct stat before {};
    // Every refusal below comes before anything is opened, so a folder, link, device or empty file
    // is left untouched.
    if (::fstatat(directoryFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        return {{"FALSE", formatted("stat %d", errno, 0)}};
    }
    if (S_ISDIR(before.st_mode)) {
        return {{"FALSE", formatted("fopen %d", EISDIR, 0)}};
    }
    if (S_ISLNK(before.st_mode)) {
        return {{"FALSE", formatted("fopen %d", ELOOP, 0)}};
    }
    if (!S_ISREG(before.st_mode)) {
        return {{"FALSE", formatted("fopen %d", EINVAL, 0)}};
    }
    if (before.st_size <= 0) {
        return {{"FALSE", "size error!"}};
    }
    // O_NONBLOCK keeps a file swapped for a pipe between the check and the open from blocking us;
    // the check after opening refuses it.
    const int fd =
        ::openat(directoryFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        return {{"FALSE", formatted("fopen %d", openError, 0)}};
    }
    struct stat opened {};
    bool ok = true;
    // The descriptor must still be a regular file on the same device and inode as the entry
    // stat'ed above. If the entry was replaced in between, nothing is written.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        error = formatted("fopen %d", EINVAL, 0);
        ok = false;
    } else if (singleLinkOnly_ && opened.st_nlink != 1) {
        error = "more than one link";
        ok = false;
    }
    if (ok) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The size comes from the opened file, not the earlier stat, so the passes cover its
        // length at open time.
        const int64_t size = opened.st_size;
        ok = size > 0;
        if (!ok) {
            error = "size error!";
        }
        // Passes run in this order and stop at the first failure. Only the final zero pass is what
        // verify checks for.
        for (int fillByte : {0xFF, kRandomPass, 0x00}) {
            if (!ok) {
                break;
            }
            ok = writePass(fd, size, fillByte, fillByte == kRandomPass, error);
        }
        if (ok) {
            ok = verify(fd, size, error);
        }
    }
    ::close(fd);
    if (ok) {
        return {{"TRUE", ""}};
    }
    return {{"FALSE", error}};
}

// Writes from offset 0 with pwrite, so the file position does not matter and the length never
// changes. Below oneBufferLimit_, one buffer the size of the file is used. Otherwise 1 MiB blocks
// are written, so a file of 3 MiB plus 1 byte takes four writes.
bool ShredFileService::writePass(int fd, int64_t size, int fillByte, bool random, std::string& error) {
    const int label = random ? kRandomPass : fillByte;
    const bool oneBuffer = size < oneBufferLimit_;
    const size_t chunk = oneBuffer ? static_cast<size_t>(size) : kBlockSize;
    std::vector<uint8_t> buffer(chunk);
    // A fixed-byte pass fills the buffer once, while the random pass refills it for each chunk.
    if (!random) {
        fill(buffer, chunk, fillByte, randomState_);
    }
    int64_t offset = 0;
    while (offset < size) {
        const size_t length =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), size - offset));
        if (random) {
            fill(buffer, length, kRandomPass, randomState_);
        }
        size_t done = 0;
        while (done < length) {
            const ssize_t n =
                ::pwrite(fd, buffer.data() + done, length - done, offset + static_cast<int64_t>(done));
            // An interrupted write is retried on the same range. A zero-byte write counts as an
            // I/O error, so the loop cannot spin.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error += formatted("%d-fwrite-1 %d", label, n < 0 ? errno : EIO);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        offset += static_cast<int64_t>(length);
    }
    // Each pattern is synced to the disk before the next pass overwrites it.
    if (::fdatasync(fd) != 0) {
        error += formatted("%d-fsync %d", label, errno);
        return false;
    }
    return true;
}

// Reads back in blocks of at most kBlockSize. Fails on the first non-zero byte, or on a read that
// returns nothing before size bytes are seen, as when the file shrank.
bool ShredFileService::verify(int fd, int64_t size, std::string& error) {
    std::vector<uint8_t> buffer(
        static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(kBlockSize))));
    int64_t offset = 0;
    while (offset < size) {
        const size_t want =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - offset));
        const ssize_t n = ::pread(fd, buffer.data(), want, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || std::any_of(buffer.begin(), buffer.begin() + n, [](uint8_t b) { return b != 0; })) {
            error += "Verification Data Fail!";
            return false;
        }
        offset += n;
    }
    return true;
}

}  // namespace kelvra
