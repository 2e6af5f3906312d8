/*
 * Reads kernel text files in layers: read pulls a whole file through a raw descriptor, readLine
 * trims its first line, and readInteger parses that line as one decimal number. Each layer returns
 * nothing when the layer below it fails.
 */
#include "platform/system/KernelFiles.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace platform::system {

std::optional<std::string> KernelFiles::read(const std::filesystem::path& file, int* error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // A read interrupted by a signal is retried; a return of 0 is end of file and ends the
        // loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = errno;
            ::close(fd);
            return std::nullopt;
        }
        break;
    }
    ::close(fd);
    return text;
}

std::optional<std::string> KernelFiles::readLine(const std::filesystem::path& file) {
    auto text = read(file);
    if (!text) return std::nullopt;
    // When there is no newline, find gives npos, so the whole text becomes the line.
    std::string line = text->substr(0, text->find('\n'));
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; };
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    return line.substr(start);
}

std::optional<int64_t> KernelFiles::readInteger(const std::filesystem::path& file) {
    auto line = readLine(file);
    if (!line || line->empty()) return std::nullopt;
    int64_t value = 0;
    const char* end = line->data() + line->size();
    auto [ptr, ec] = std::from_chars(line->data(), end, value);
    // The whole trimmed line must be the number: "42 kHz" or "+42" yields nothing, as does a value
    // outside int64_t.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace platform::system
