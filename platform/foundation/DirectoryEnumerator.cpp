/*
 * Walks a folder tree depth-first and returns one entry per call to next(). Each folder's names
 * are read in one pass with getdents64 and sorted byte-wise, so entries come in that order within
 * a folder. A stack of Frames holds one level each: entries are stat'ed relative to their folder's
 * descriptor, and subfolders are opened with openat and O_NOFOLLOW. Descent is deferred, because
 * next() marks a directory and opens it only on the following call. Errors go to the handler, and
 * a false answer from it stops the walk.
 */
#include "platform/foundation/DirectoryEnumerator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::foundation {

namespace {

// Deep trees keep only this many folder descriptors open; a closed ancestor is reopened by name from
// the nearest open one when the walk climbs back to it.
constexpr size_t kMaxOpenFolders = 48;
// One buffer serves every frame. It is allocated on first use, and each listing finishes before
// the next one starts.
constexpr size_t kListingBufferSize = 64 * 1024;

// Adds no second slash when the folder already ends in '/', so root "/" and "etc" give "/etc".
std::string joinPath(const std::string& folder, const std::string& name) {
    std::string result;
    result.reserve(folder.size() + 1 + name.size());
    result = folder;
    if (result.empty() || result.back() != '/') result.push_back('/');
    result += name;
    return result;
}

}  // namespace

// fd is -1 while the frame is closed to respect the descriptor limit. device and inode let a
// reopen check that it found the same folder. index is the next name to return.
struct DirectoryEnumerator::Frame {
    int fd = -1;
    std::string path;
    std::string name;  // name inside the parent frame, for reopening
    int level = 1;     // level of this folder's entries
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> names;
    size_t index = 0;
};

DirectoryEnumerator::DirectoryEnumerator(std::string root, EnumerationOptions options, ErrorHandler errorHandler,
                                         bool followRootLink)
    : root_(std::move(root)), options_(options), errorHandler_(std::move(errorHandler)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    // The root is opened with O_NOFOLLOW unless followRootLink is set. On failure the stack stays
    // empty, so next() returns nullptr at once.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followRootLink ? 0 : O_NOFOLLOW);
    const int fd = root_.empty() ? -1 : ::open(root_.c_str(), flags);
    if (fd < 0) {
        report(root_, root_.empty() ? ENOENT : errno);
        return;
    }
    ++openFds_;
    // The root frame gets an empty name because frameFd reopens index 0 by root_ rather than by
    // name.
    open_ = openFrame(fd, std::string(), root_, 1);
}

// Frames closed for the limit hold -1 and are skipped here.
DirectoryEnumerator::~DirectoryEnumerator() {
    for (auto& frame : stack_) {
        if (frame->fd >= 0) ::close(frame->fd);
    }
}

// Without a handler the walk goes on. The result tells whether the walk continues.
bool DirectoryEnumerator::report(const std::string& path, int error) {
    if (errorHandler_ && !errorHandler_(path, error)) stopped_ = true;
    return !stopped_;
}

// Takes ownership of `fd` (an open folder), lists it and pushes it.
bool DirectoryEnumerator::openFrame(int fd, const std::string& name, std::string path, int level) {
    auto frame = std::make_unique<Frame>();
    frame->fd = fd;
    frame->name = name;
    frame->path = std::move(path);
    frame->level = level;
    struct stat status {};
    // If fstat fails, device and inode stay 0, so a later reopen of this frame would almost
    // certainly fail the identity check with ESTALE.
    if (::fstat(fd, &status) == 0) {
        frame->device = status.st_dev;
        frame->inode = status.st_ino;
    }
    if (buffer_.empty()) buffer_.resize(kListingBufferSize);
    const bool skipHidden = hasOption(options_, EnumerationOptions::SkipHidden);
    for (;;) {
        // Reads until getdents64 returns 0. EINTR retries, and any other error closes fd, undoes
        // the caller's count increment and discards the frame.
        const ssize_t count = ::getdents64(fd, buffer_.data(), buffer_.size());
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            --openFds_;
            report(frame->path, error);
            return false;
        }
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.data() + offset);
            offset += entry->d_reclen;
            const char* entryName = entry->d_name;
            // Skips "." and ".." only. Under SkipHidden, any name that starts with a dot is
            // dropped too.
            if (entryName[0] == '.' && (entryName[1] == '\0' || (entryName[1] == '.' && entryName[2] == '\0'))) {
                continue;
            }
            if (skipHidden && entryName[0] == '.') continue;
            frame->names.emplace_back(entryName);
        }
    }
    std::sort(frame->names.begin(), frame->names.end());
    stack_.push_back(std::move(frame));
    // Keep the descriptor count bounded: close the oldest open ancestors (never the new top).
    for (size_t i = 0; openFds_ > kMaxOpenFolders && i + 1 < stack_.size(); ++i) {
        if (stack_[i]->fd >= 0) {
            ::close(stack_[i]->fd);
            stack_[i]->fd = -1;
            --openFds_;
        }
    }
    return true;
}

// Reopens a closed frame recursively through its nearest open ancestor. Ancestors reopened this
// way stay open and are counted, and they are trimmed again only by a later openFrame.
int DirectoryEnumerator::frameFd(size_t index) {
    Frame& frame = *stack_[index];
    if (frame.fd >= 0) return frame.fd;
    int fd = -1;
    if (index == 0) {
        fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        const int parent = frameFd(index - 1);
        if (parent >= 0) fd = ::openat(parent, frame.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return -1;
    struct stat status {};
    // The folder was replaced while it was closed: do not list something else under its name.
    if (::fstat(fd, &status) != 0 || status.st_dev != frame.device || status.st_ino != frame.inode) {
        ::close(fd);
        // ESTALE is left in errno so that the caller reports the replacement as the error.
        errno = ESTALE;
        return -1;
    }
    frame.fd = fd;
    ++openFds_;
    return fd;
}

const DirectoryEnumerator::Entry* DirectoryEnumerator::next() {
    // The top frame is still the parent of current_ here, because frames are popped only in the
    // loop below. If the open fails, the error is reported and only that folder's contents are
    // skipped.
    if (descendPending_) {
        descendPending_ = false;
        if (!stack_.empty()) {
            const int parent = frameFd(stack_.size() - 1);
            const int fd = parent < 0 ? -1
                                      : ::openat(parent, current_.name.c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                report(current_.path, errno);
            } else {
                ++openFds_;
                openFrame(fd, current_.name, current_.path, current_.level + 1);
            }
        }
    }
    while (!stopped_ && !stack_.empty()) {
        Frame& frame = *stack_.back();
        if (frame.index >= frame.names.size()) {
            if (frame.fd >= 0) {
                ::close(frame.fd);
                --openFds_;
            }
            stack_.pop_back();
            continue;
        }
        // The index advances before the name is used, so a failing name is not retried.
        const std::string& name = frame.names[frame.index++];
        const int fd = frameFd(stack_.size() - 1);
        if (fd < 0) {
            const int error = errno;
            // The folder cannot be reopened, so the rest of its names are skipped with one report.
            frame.index = frame.names.size();
            report(frame.path, error);
            continue;
        }
        std::optional<FileStatus> status = FileStatus::at(fd, name.c_str());
        if (!status) {
            // An entry removed since the folder was listed is simply gone.
            if (errno != ENOENT) report(joinPath(frame.path, name), errno);
            continue;
        }
        current_.path = joinPath(frame.path, name);
        current_.name = name;
        current_.level = frame.level;
        current_.status = *status;
        // current_ is overwritten by the next call, so the returned pointer is valid only until
        // then.
        descendPending_ = status->type == FileType::Directory &&
                          !hasOption(options_, EnumerationOptions::DirectChildrenOnly) &&
                          !(hasOption(options_, EnumerationOptions::SkipPackageContents) &&
                            FileAttributes::isPackageName(name));
        return &current_;
    }
    return nullptr;
}

}  // namespace platform::foundation
