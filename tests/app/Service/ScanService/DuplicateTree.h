#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Files whose content is decided by a seed: equal seeds and sizes give equal files, so a test
// lays out duplicate groups by naming them.
namespace duplicatetree {

constexpr std::int64_t KiB = 1024;

inline std::string content(std::int64_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline void write(const std::filesystem::path& path, std::int64_t size, unsigned seed) {
    write(path, content(size, seed));
}

}  // namespace duplicatetree
