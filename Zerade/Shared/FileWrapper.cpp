/*
 * Wraps an input that is either a path on disk or bytes already in memory, and hands out its
 * contents as a LoadedContents. fromPath records the kind of entry with stat and reads nothing
 * yet. loadContents then either shares the held bytes without copying or reads the whole regular
 * file into anonymous mapped memory. Only regular files yield contents; a failed open, stat, map
 * or read yields null.
 */
#include "Zerade/Shared/FileWrapper.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Zerade/Shared/HugePages.h"
#include "Zerade/Shared/PlatformError.h"

namespace zerade {

namespace {

class SharedBytes : public LoadedContents {
public:
    explicit SharedBytes(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}
    const std::uint8_t* data() const noexcept override { return bytes_->data(); }
    std::size_t size() const noexcept override { return bytes_->size(); }

private:
    std::shared_ptr<const Bytes> bytes_;
};

// Anonymous memory filled by read(): no zero-filling pass, and huge pages cut page faults on big segments.
class FileBytes : public LoadedContents {
public:
    ~FileBytes() override {
        if (mapping_ != nullptr) ::munmap(mapping_, capacity_);
    }
    const std::uint8_t* data() const noexcept override { return static_cast<const std::uint8_t*>(mapping_); }
    std::size_t size() const noexcept override { return size_; }

    bool reserve(std::size_t wanted) {
        // At least one page. A successful reserve copies the bytes read so far into the new
        // mapping and unmaps the old one, so pointers taken from data() or end() before it are
        // stale.
        const std::size_t capacity = std::max<std::size_t>(wanted, 4096);
        void* mapping = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On failure the old mapping stays in place, untouched.
        if (mapping == MAP_FAILED) return false;
        preferHugePages(mapping, capacity);
        if (mapping_ != nullptr) {
            std::memcpy(mapping, mapping_, size_);
            ::munmap(mapping_, capacity_);
        }
        mapping_ = mapping;
        capacity_ = capacity;
        return true;
    }
    std::uint8_t* end() noexcept { return static_cast<std::uint8_t*>(mapping_) + size_; }
    std::size_t room() const noexcept { return capacity_ - size_; }
    // Callers pass only the byte count that read() just wrote at end().
    void grow(std::size_t n) noexcept { size_ += n; }

private:
    void* mapping_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

std::shared_ptr<const LoadedContents> readWholeRegularFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of child processes; O_NOCTTY stops a terminal device from
    // becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    std::shared_ptr<FileBytes> result;
    struct stat st {};
    // Only regular files are read. A directory or device opened here gives null.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        auto bytes = std::make_shared<FileBytes>();
        // One byte beyond the stat size lets the first read take the whole file and the next
        // return 0 without a doubling. A 10-byte file gets a 4096-byte mapping.
        bool ok = bytes->reserve(static_cast<std::size_t>(st.st_size) + 1);
        // Reads until end of file: the file may have grown since fstat.
        while (ok) {
            // Doubling keeps the growth amortized: a full 4096-byte mapping becomes 8192.
            if (bytes->room() == 0) ok = bytes->reserve(bytes->size() * 2);
            if (!ok) break;
            const ssize_t n = ::read(fd, bytes->end(), bytes->room());
            // A read interrupted by a signal is retried.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            // Zero marks end of file and leaves ok true. An error has already set ok false, so the
            // partial contents are dropped.
            if (n <= 0) break;
            bytes->grow(static_cast<std::size_t>(n));
        }
        if (ok) result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

}  // namespace

FileWrapper::FileWrapper(Kind kind, std::string path, std::shared_ptr<const Bytes> contents)
    : kind_(kind), path_(std::move(path)), contents_(std::move(contents)) {}

std::shared_ptr<FileWrapper> FileWrapper::fromPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw PlatformError(errno);
    // stat follows symbolic links, so a link to a file counts as a regular file.
    Kind kind = S_ISREG(st.st_mode) ? Kind::regularFile : S_ISDIR(st.st_mode) ? Kind::directory : Kind::other;
    return std::make_shared<FileWrapper>(kind, path, nullptr);
}

std::shared_ptr<FileWrapper> FileWrapper::fromBytes(Bytes contents) {
    // Bytes held in memory always count as a regular file with an empty path.
    return std::make_shared<FileWrapper>(Kind::regularFile, std::string(),
                                         std::make_shared<const Bytes>(std::move(contents)));
}

std::shared_ptr<const LoadedContents> FileWrapper::loadContents() const {
    if (kind_ != Kind::regularFile) return nullptr;
    // Shares the held bytes; the SharedBytes keeps them alive for as long as the caller holds it.
    if (contents_) return std::make_shared<SharedBytes>(contents_);
    return readWholeRegularFile(path_);
}

std::optional<Bytes> FileWrapper::regularFileContents() const {
    const auto contents = loadContents();
    if (!contents) return std::nullopt;
    // A copy of the loaded contents. The loaded object is released when `contents` goes out of
    // scope.
    return Bytes(contents->data(), contents->data() + contents->size());
}

}  // namespace zerade
