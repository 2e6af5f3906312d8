#pragma once

#include <cstdint>

namespace zerade {

// The 8 bytes behind a GZIP member's deflate data.
class GzipFooter {
public:
    static constexpr std::int64_t length = 8;

    // Throws GzipError.invalidFooter unless `count` is exactly 8.
    GzipFooter(const std::uint8_t* bytes, std::int64_t count);

    std::uint32_t checksum() const noexcept { return checksum_; }
    // The uncompressed size modulo 2^32.
    std::uint32_t uncompressedDataSize() const noexcept { return uncompressedDataSize_; }

private:
    std::uint32_t checksum_ = 0;
    std::uint32_t uncompressedDataSize_ = 0;
};

}  // namespace zerade
