#include "Zerade/Shared/FileWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "Zerade/Shared/PlatformError.h"

namespace zerade {

namespace {

std::optional<Bytes> readWholeRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<Bytes> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        try {
            Bytes bytes(static_cast<std::size_t>(st.st_size));
            std::size_t filled = 0;
            bool failed = false;
            while (filled < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) failed = true;
                if (n <= 0) break;
                filled += static_cast<std::size_t>(n);
            }
            bytes.resize(filled);
            // The file may have grown since fstat: take what follows as well.
            std::uint8_t more[65536];
            while (!failed) {
                const ssize_t n = ::read(fd, more, sizeof more);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) failed = true;
                if (n <= 0) break;
                bytes.insert(bytes.end(), more, more + n);
            }
            if (!failed) result = std::move(bytes);
        } catch (const std::bad_alloc&) {
            result.reset();
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

FileWrapper::FileWrapper(Kind kind, std::string path, std::optional<Bytes> contents)
    : kind_(kind), path_(std::move(path)), contents_(std::move(contents)) {}

std::shared_ptr<FileWrapper> FileWrapper::fromPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw PlatformError(errno);
    Kind kind = S_ISREG(st.st_mode) ? Kind::regularFile : S_ISDIR(st.st_mode) ? Kind::directory : Kind::other;
    return std::make_shared<FileWrapper>(kind, path, std::nullopt);
}

std::shared_ptr<FileWrapper> FileWrapper::fromBytes(Bytes contents) {
    return std::make_shared<FileWrapper>(Kind::regularFile, std::string(), std::move(contents));
}

std::optional<Bytes> FileWrapper::regularFileContents() const {
    if (kind_ != Kind::regularFile) return std::nullopt;
    if (contents_) return contents_;
    return readWholeRegularFile(path_);
}

}  // namespace zerade
