/*
 * Appends log text to a file shared by several processes, taking an exclusive flock on the file at
 * the path for each write and rotating by renaming. append() is the one write path: it locks the
 * current file, rotates when the text would overflow it, writes, and unlocks. rotate() locks the
 * fresh file before releasing the old one, and lockCurrentFile() notices the swap by comparing
 * device and inode.
 */
#include "Util/SharedRotatingFileSink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Device and inode identify the file. A failing stat counts as a different file, so the caller
// reopens.
bool sameFile(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

SharedRotatingFileSink::SharedRotatingFileSink(std::string path, std::size_t maxSize, std::size_t maxFiles)
    : path_(std::move(path)), maxSize_(maxSize), maxFiles_(maxFiles < 1 ? 1 : maxFiles) {
    reopen();
}

SharedRotatingFileSink::~SharedRotatingFileSink() {
    if (fd_ >= 0) ::close(fd_);
}

void SharedRotatingFileSink::writeRaw(const std::string& line) {
    // writeRaw does not go through the base sink's log(), so it takes the sink's mutex itself;
    // sink_it_ already runs under that mutex.
    std::lock_guard lock(mutex_);
    const std::string text = line + "\n";
    append(text.data(), text.size());
}

void SharedRotatingFileSink::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    append(formatted.data(), formatted.size());
}

void SharedRotatingFileSink::reopen() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// Leaves fd_ open on the file currently at the path with an exclusive lock held.
bool SharedRotatingFileSink::lockCurrentFile() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (fd_ < 0) reopen();
        if (fd_ < 0) return false;
        int result;
        do {
            result = ::flock(fd_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) return false;
        // Another process may have rotated between the open and the lock; keeping the lock on the
        // renamed file would write into an archive.
        if (sameFile(fd_, path_)) return true;
        ::flock(fd_, LOCK_UN);
        reopen();
    }
    return false;
}

std::string SharedRotatingFileSink::archiveName(std::size_t index) const {
    return path_ + "." + std::to_string(index);
}

// Called with the lock of the current file held; every other writer waits on that lock and then
// sees a new file at the path.
void SharedRotatingFileSink::rotate() {
    // With maxFiles 3: delete path.2, rename path.1 to path.2, then rename path to path.1.
    const std::size_t archives = maxFiles_ - 1;
    if (archives == 0) {
        ::unlink(path_.c_str());
    } else {
        ::unlink(archiveName(archives).c_str());
        for (std::size_t index = archives; index > 1; --index) {
            ::rename(archiveName(index - 1).c_str(), archiveName(index).c_str());
        }
        ::rename(path_.c_str(), archiveName(1).c_str());
    }
    // The new file is locked before the old one is released. A writer waiting on the old lock then
    // wakes, finds another file at the path and moves over.
    const int fresh = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fresh < 0) return;
    ::flock(fresh, LOCK_EX);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = fresh;
}

void SharedRotatingFileSink::append(const char* data, std::size_t size) {
    if (!lockCurrentFile()) return;
    struct stat status {};
    // An empty file is never rotated, so a line longer than maxSize still lands whole in a new
    // file.
    if (::fstat(fd_, &status) == 0 && status.st_size > 0 &&
        static_cast<std::size_t>(status.st_size) + size > maxSize_) {
        rotate();
    }
    std::size_t written = 0;
    while (written < size) {
        const ssize_t result = ::write(fd_, data + written, size - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) break;
        written += static_cast<std::size_t>(result);
    }
    ::flock(fd_, LOCK_UN);
}
