#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::system {

// Small readers for the text files of /proc and /sys. Kernel pseudo files report a size of 0,
// so they are read to the end rather than by their stated size.
class KernelFiles {
public:
    // The whole file, or nothing with `error` set to the errno of the failed step.
    static std::optional<std::string> read(const std::filesystem::path& file, int* error = nullptr);
    // The first line without surrounding white space (and without NUL padding, as device-tree texts have).
    static std::optional<std::string> readLine(const std::filesystem::path& file);
    // A decimal integer that makes up the first line, or nothing.
    static std::optional<int64_t> readInteger(const std::filesystem::path& file);
};

}  // namespace platform::system
