#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvra::data {

// The inflation of a zlib-wrapped buffer: the 2-byte header is skipped, the rest is raw deflate, the
// trailing checksum is ignored. At most 8,000,000 bytes; empty for input that does not decode.
std::vector<std::uint8_t> decompressed(const std::vector<std::uint8_t>& data);

// The buffer as UTF-8 text, or none when it is not valid UTF-8.
std::optional<std::string> string(const std::vector<std::uint8_t>& data);

}  // namespace kelvra::data
