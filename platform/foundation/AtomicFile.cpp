/*
 * Writes a file so that it is replaced in one step, and reads a whole regular file into a string.
 * writeFileAtomically picks the mode, creates a temporary file next to the target, writes it
 * through writeAll, sets the mode, flushes it, closes it, renames it over the target and then
 * flushes the folder so the rename itself reaches the disk. Both functions retry calls that a
 * signal interrupted and give false on any other failure.
 */
#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform::foundation {

namespace {

// write may take fewer bytes than asked, so the loop advances `done` until every byte is written;
// EINTR retries, any other error gives false. Empty `bytes` returns true without calling write.
bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

mode_t currentUmask() {
    // umask can only be read by setting it; the caller-visible value is restored at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    const auto slash = path.rfind('/');
    // The folder that gets flushed after the rename: "a/b.txt" gives "a", "/b.txt" gives "/",
    // "b.txt" gives ".".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));

    // An existing target keeps all its permission bits, including the set-id and sticky bits kept
    // by 07777; stat follows a link, so a link to a regular file passes the check.
    mode_t mode = 0666 & ~currentUmask();
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) return false;
        mode = existing.st_mode & 07777;
    }

    // The temporary lies beside the target, so rename stays on one file system; mkostemp needs a
    // writable, NUL-terminated buffer whose last six characters are the X's it fills in.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string temporary(name.data());

    // The && chain stops at the first failure: fchmod runs only after a full write, fsync only
    // after fchmod.
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close is evaluated before `ok`, so the descriptor is closed even when an earlier step
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    // Any failure removes the temporary, so no stray sibling is left and the target is untouched.
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Flushing the folder is best effort: once the rename succeeded the result is true even if the
    // folder cannot be opened or flushed.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& out) {
    // Opened without blocking and read only when it is a regular file: a pipe in its place would
    // hold the reader for ever, a device could feed it without end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // `out` is cleared only after the open and type checks pass, so on those failures the caller's
    // text is untouched; a read error later leaves the part read so far.
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace platform::foundation
