#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvra::data {

// The inflation of a zlib-wrapped buffer: the 2-byte header is skipped, the rest is raw deflate, the
// trailing checksum is ignored. At most 8,000,000 bytes; empty for input that does not decode.
std::vector<std::uint8_t> decompressed(const std::vector<std::uint8_t>& data);

// The bytes deflated by zlib (memory level 9, default strategy) at `level` (-1: zlib's default)
// with window bits `wBits` (31: gzip framing with its CRC-32 and length trailer). Empty input gives
// empty output; nothing when zlib cannot set up or compress.
std::optional<std::vector<std::uint8_t>> gzipped(const std::vector<std::uint8_t>& data, int level = -1,
                                                 int wBits = 31);

// The buffer as UTF-8 text, or none when it is not valid UTF-8.
std::optional<std::string> string(const std::vector<std::uint8_t>& data);

}  // namespace kelvra::data
