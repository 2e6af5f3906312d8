/*
 * Hashes whole regular files with MD5 through OpenSSL's EVP interface. hashFile opens the path
 * with openRegularFile, streams it in 256 KiB chunks through readChunks into a digest context and
 * formats the digest with hexString. The shared scanState is checked before opening and again
 * before each chunk, so setting it to the suspend value stops every hash in progress.
 */
#include "engine/core/FileHashUnit.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace kelvra {

namespace {

constexpr std::int64_t kSuspend = 2;
// Larger than a page cache read-ahead window, small enough that a stop is seen quickly.
constexpr std::size_t kChunkSize = 256 * 1024;

// Lets the unique_ptr in hashFile free the digest context on every return path, the early ones
// included.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

FileHashUnit& FileHashUnit::shard() {
    // Created on first call and never destroyed, so the instance stays usable by other threads
    // while the process exits.
    static FileHashUnit* unit = new FileHashUnit();
    return *unit;
}

int FileHashUnit::openRegularFile(const std::string& path, struct stat* status) {
    if (path.empty()) return -1;
    // O_NONBLOCK: a pipe or device swapped in for a file must not hold the caller; it is refused
    // by the fstat below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat buffer {};
    // fstat on the descriptor checks the object that was actually opened, not whatever the path
    // names by now; a directory, pipe or device is closed and refused here.
    if (::fstat(fd, &buffer) != 0 || !S_ISREG(buffer.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (status) *status = buffer;
    return fd;
}

bool FileHashUnit::readChunks(int fd, const std::function<void(const unsigned char*, std::size_t)>& consume,
                              const std::function<bool()>& keepGoing) {
    // One buffer per thread, reused across files; `consume` must copy what it needs, because the
    // next read overwrites it.
    thread_local std::vector<unsigned char> buffer(kChunkSize);
    for (;;) {
        if (keepGoing && !keepGoing()) return false;
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            // An interrupted read is retried, and keepGoing is asked again first.
            if (errno == EINTR) continue;
            return false;
        }
        // End of file; an empty file ends here without `consume` ever being called.
        if (count == 0) return true;
        consume(buffer.data(), static_cast<std::size_t>(count));
    }
}

std::string FileHashUnit::hexString(const unsigned char* bytes, std::size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first, so a byte 0x3a becomes "3a".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

std::optional<std::string> FileHashUnit::hashFile(const std::string& path) const {
    if (scanState.load() == kSuspend) return std::nullopt;
    const int fd = openRegularFile(path);
    if (fd < 0) return std::nullopt;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    bool complete = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    if (complete) {
        complete = readChunks(
            fd, [&context](const unsigned char* bytes, std::size_t count) { EVP_DigestUpdate(context.get(), bytes, count); },
            [this] { return scanState.load() != kSuspend; });
    }
    ::close(fd);
    // A stop, a read error or a failed digest setup gives nothing, never a partial hash.
    if (!complete) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    return hexString(digest, length);
}

}  // namespace kelvra
