/*
 * Implements the out-of-line reads of UnsafeReadingBuffer: saving a chunk's unread tail into the
 * reader, reading a zero-terminated field that may span saved and new bytes, and reading a fixed
 * count of bytes.
 */
#include "Zerade/Shared/BufferedReader.h"

#include <algorithm>

namespace zerade {

void UnsafeReadingBuffer::readIntoBuffer() {
    if (!reader_.bufferedData_) reader_.bufferedData_ = Bytes();
    reader_.bufferedData_->insert(reader_.bufferedData_->end(), start_, start_ + count_);
    start_ += count_;
    count_ = 0;
}

Bytes UnsafeReadingBuffer::readUntil(std::uint8_t terminator) {
    std::int64_t fieldLength = -1;
    const std::int64_t saved = savedCount();
    if (saved > 0) {
        const Bytes& savedBytes = *reader_.bufferedData_;
        const auto found = std::find(savedBytes.begin(), savedBytes.end(), terminator);
        // A terminator among the saved bytes ends the field there; saved bytes 'a','b',0 give
        // fieldLength 3.
        if (found != savedBytes.end()) fieldLength = (found - savedBytes.begin()) + 1;
    }
    if (fieldLength < 0) {
        const auto found = std::find(start_, start_ + count_, terminator);
        // Otherwise the field is all saved bytes plus the chunk up to its terminator. For example,
        // 2 saved bytes and a terminator at chunk offset 1 give 2+1+1 = 4.
        if (found != start_ + count_) fieldLength = saved + (found - start_) + 1;
    }
    if (fieldLength < 0) {
        readIntoBuffer();
        throw BufferedReaderError(BufferedReaderError::notEnoughData);
    }
    // Reading fieldLength bytes consumes the terminator and adds it to the checksum; the copy
    // leaves it out.
    return read(fieldLength, [fieldLength](const std::uint8_t* p) { return Bytes(p, p + fieldLength - 1); });
}

Bytes UnsafeReadingBuffer::read(std::int64_t n) {
    return read(n, [n](const std::uint8_t* p) { return Bytes(p, p + n); });
}

}  // namespace zerade
