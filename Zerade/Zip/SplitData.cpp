/*
 * Serves the bytes of an archive spread over segment files. Each segment is loaded whole through
 * its wrapper on first use and cached by segment number. dataForDisk is the only way into that
 * cache. size, checkRange, canRead, normalized and skip walk positions across segment boundaries,
 * and subdata copies a range only after checkRange has validated it.
 */
#include "Zerade/Zip/SplitData.h"

namespace zerade {

SplitData::SplitData(std::vector<FileWrapperPtr> fileWrappers)
    : fileWrappers_(std::move(fileWrappers)), data_(fileWrappers_.size()) {}

const LoadedContents& SplitData::dataForDisk(std::int64_t disk) {
    // A segment number outside the set reports running out of data, so walking past the last
    // segment ends as endOfFileReached.
    if (disk < 0 || disk >= numberOfDisks()) throw FileError(FileError::endOfFileReached);
    auto& slot = data_[static_cast<std::size_t>(disk)];
    if (!slot) {
        const auto& wrapper = fileWrappers_[static_cast<std::size_t>(disk)];
        auto contents = wrapper ? wrapper->loadContents() : nullptr;
        // A null wrapper or a failed load leaves the slot empty, so a later call tries the load
        // again.
        if (!contents) throw FileError(FileError::readFailed);
        slot = std::move(contents);
    }
    return *slot;
}

Position SplitData::checkRange(const Position& start, std::int64_t length) {
    if (length < 0) throw FileError(FileError::endOfFileReached);
    Position p = start;
    std::int64_t size = this->size(p.disk);
    if (p.offset < 0 || p.offset > size) throw FileError(FileError::endOfFileReached);
    std::int64_t remaining = length;
    // A loop over the segments rather than a call per segment, so many tiny segments cannot exhaust the stack.
    for (;;) {
        // Example with segments of 10 and 5 bytes: start {0, 8} with length 4 takes 2 here,
        // reaching {0, 10}; the next pass takes 2 on segment 1 and returns {1, 2}. A zero length
        // returns the start unchanged. Stepping beyond the last segment throws through size().
        const std::int64_t take = std::min(remaining, size - p.offset);
        p.offset += take;
        remaining -= take;
        if (remaining == 0) return p;
        p = Position{p.disk + 1, 0};
        size = this->size(p.disk);
    }
}

Position SplitData::normalized(Position position) {
    // Moves only forward and never off the last segment: with segments of 10 and 5 bytes, {0, 10}
    // becomes {1, 0}, while {1, 5} stays as it is.
    while (position.disk >= 0 && position.disk + 1 < numberOfDisks() && position.offset == size(position.disk)) {
        position = Position{position.disk + 1, 0};
    }
    return position;
}

bool SplitData::canRead(std::int64_t disk, std::int64_t offset, std::int64_t length) {
    for (;;) {
        if (disk < 0 || disk >= numberOfDisks()) return false;
        const std::int64_t size = this->size(disk);
        // Because the test is offset >= size, a range starting exactly at a segment's end is
        // unreadable, even with length 0.
        if (offset < 0 || offset >= size) return false;
        if (length <= size - offset) return true;
        length -= size - offset;
        ++disk;
        offset = 0;
    }
}

void SplitData::skip(Position& position, std::int64_t length) {
    if (length < 0) throw FileError(FileError::endOfFileReached);
    for (;;) {
        const bool last = position.disk + 1 >= numberOfDisks();
        const std::int64_t size = last ? 0 : this->size(position.disk);
        // On the last segment, or when the offset already lies past its segment's end, the whole
        // length is added in place with no bounds check; only overflow of the offset throws.
        if (last || position.offset > size || length <= size - position.offset) {
            if (__builtin_add_overflow(position.offset, length, &position.offset)) {
                throw FileError(FileError::endOfFileReached);
            }
            return;
        }
        length -= size - position.offset;
        position = Position{position.disk + 1, 0};
    }
}

Bytes SplitData::subdata(Position& position, std::int64_t length) {
    // The range is validated first so that a negative or oversized length throws before reserve is
    // asked for memory.
    checkRange(position, length);
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(length));
    visit(position, length,
          [&](const std::uint8_t* piece, std::size_t count) { bytes.insert(bytes.end(), piece, piece + count); });
    return bytes;
}

}  // namespace zerade
