#pragma once

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <mutex>
#include <string>

// A size-rotated log file that several processes append to at once (the window and the tray
// application share one log). Every line is written with O_APPEND under an exclusive flock of the
// current file; a writer that finds the file at the path replaced (another process rotated it)
// reopens before writing. When a line would take the file past `maxSize`, the file becomes
// "<path>.1" (older archives shift up) and a new file starts; `maxFiles` counts the current file
// and its archives. Write failures are dropped: logging never fails its caller.
class SharedRotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    SharedRotatingFileSink(std::string path, std::size_t maxSize, std::size_t maxFiles);
    ~SharedRotatingFileSink() override;

    // Appends `line` and a line break as they are, with the same locking and rotation as log lines.
    void writeRaw(const std::string& line);
    const std::string& path() const { return path_; }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    void append(const char* data, std::size_t size);
    void reopen();
    bool lockCurrentFile();
    void rotate();
    std::string archiveName(std::size_t index) const;

    std::string path_;
    std::size_t maxSize_;
    std::size_t maxFiles_;
    int fd_ = -1;  // guarded by the base sink's mutex
};
