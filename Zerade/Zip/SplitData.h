#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "Zerade/Shared/FileError.h"
#include "Zerade/Shared/FileWrapper.h"
#include "Zerade/Shared/SwappableInteger.h"

namespace zerade {

// A reading position in an archive: segment ("disk", counted from 0) and byte offset in it.
struct Position {
    std::int64_t disk = 0;
    std::int64_t offset = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

// The bytes of one ZIP archive over one or several segment files. A segment is loaded whole on first
// use and kept; reads continue across segment ends. Even reads fill the cache, so one thread at a time.
class SplitData {
public:
    explicit SplitData(std::vector<FileWrapperPtr> fileWrappers);

    std::int64_t numberOfDisks() const noexcept { return static_cast<std::int64_t>(fileWrappers_.size()); }
    std::int64_t size(std::int64_t disk) { return static_cast<std::int64_t>(dataForDisk(disk).size()); }
    // Whether `length` bytes from (disk, offset) exist; a range starting at a segment's end never does.
    bool canRead(std::int64_t disk, std::int64_t offset, std::int64_t length);

    // Exactly `length` bytes; moves `position` just past them. Throws FileError.endOfFileReached for
    // any byte beyond the data, FileError.readFailed for an unreadable segment.
    Bytes subdata(Position& position, std::int64_t length);

    // The same range handed to `body(const uint8_t*, size_t)` piece by piece (one piece per segment
    // touched) without copying; the range is checked whole before the first piece is handed over.
    template <typename Body>
    void visit(Position& position, std::int64_t length, Body&& body) {
        const Position end = checkRange(position, length);
        std::int64_t remaining = length;
        Position p = position;
        while (remaining > 0) {
            const LoadedContents& segment = dataForDisk(p.disk);
            const std::int64_t take = std::min(remaining, static_cast<std::int64_t>(segment.size()) - p.offset);
            if (take > 0) body(segment.data() + p.offset, static_cast<std::size_t>(take));
            remaining -= take;
            if (remaining > 0) p = Position{p.disk + 1, 0};
        }
        position = end;
    }

    // Moves the position `length` bytes on without reading, continuing on the following segments;
    // past the end of the last segment it just moves on, and the next read there fails.
    void skip(Position& position, std::int64_t length);

    // The integer's bytes as they lie in memory, in host order.
    template <SwappableInteger T>
    T readInteger(Position& position) {
        std::uint8_t raw[sizeof(T)];
        std::size_t filled = 0;
        visit(position, sizeof(T), [&](const std::uint8_t* bytes, std::size_t count) {
            std::memcpy(raw + filled, bytes, count);
            filled += count;
        });
        return loadHostOrder<T>(raw);
    }

    template <SwappableInteger T>
    T readLittleInteger(Position& position) {
        return fromLittleEndian(readInteger<T>(position));
    }

    // Reads at a copy of the position: the caller's position does not move.
    template <SwappableInteger T>
    T peekLittleInteger(Position position) {
        return readLittleInteger<T>(position);
    }

    // Checks that `length` bytes from `start` exist (loading the segments they lie in) and returns the
    // position after them, as a read would leave it. Throws as subdata does.
    Position checkRange(const Position& start, std::int64_t length);

    // The position with an offset at its segment's end moved to the start of the next segment, so two
    // spellings of the same place compare equal.
    Position normalized(Position position);

private:
    const LoadedContents& dataForDisk(std::int64_t disk);

    std::vector<FileWrapperPtr> fileWrappers_;
    // Cache by segment number; entries are never replaced once loaded, so references stay valid.
    std::vector<std::shared_ptr<const LoadedContents>> data_;
};

}  // namespace zerade
