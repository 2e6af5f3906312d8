/*
 * Parses the 8-byte GZIP footer: a little-endian CRC-32 of the decoded data, then the decoded size
 * modulo 2^32.
 */
#include "Zerade/Gzip/GzipFooter.h"

#include "Zerade/Gzip/GzipError.h"
#include "Zerade/Shared/BufferedReader.h"

namespace zerade {

GzipFooter::GzipFooter(const std::uint8_t* bytes, std::int64_t count) {
    if (count != length) throw GzipError(GzipError::invalidFooter);
    // A fresh reader has no saved bytes and no checksum, so with exactly 8 bytes both integer
    // reads come straight from `bytes`.
    BufferedReader reader(true);
    UnsafeReadingBuffer buffer(bytes, count, reader);
    checksum_ = buffer.readInteger<std::uint32_t>();
    uncompressedDataSize_ = buffer.readInteger<std::uint32_t>();
}

}  // namespace zerade
