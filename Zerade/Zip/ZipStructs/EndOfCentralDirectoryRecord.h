#pragma once

#include "Zerade/Zip/ZipStructs/DataStruct.h"

namespace zerade {

// The record at the very end of the last segment that says where the central directory lies.
class EndOfCentralDirectoryRecord {
public:
    static constexpr std::uint32_t signature = 0x06054B50;
    static constexpr std::int64_t minLength = 22;
    // The fixed part plus the longest comment a 16-bit length can give.
    static constexpr std::int64_t maxLength = 22 + 65535;

    // The offset on the last segment of the last signature found searching backwards from
    // size - 22 over at most the last 65,557 bytes. Throws endOfCentralDirectoryRecordMissing.
    static std::int64_t find(SplitData& data);
    // The same search, starting at `highest` instead (used to look further back past a false match).
    static std::int64_t find(SplitData& data, std::int64_t highest);

    static EndOfCentralDirectoryRecord read(SplitData& data, Position& position);
    // On the last segment, moving `offset` past the record.
    static EndOfCentralDirectoryRecord readOnLastDisk(SplitData& data, std::int64_t& offset);
    // On the last segment; the caller's offset does not move.
    static EndOfCentralDirectoryRecord peekOnLastDisk(SplitData& data, std::int64_t offset) {
        return readOnLastDisk(data, offset);
    }

    std::uint16_t diskNumber() const noexcept { return diskNumber_; }
    std::uint16_t centralDirectoryStartDiskNumber() const noexcept { return centralDirectoryStartDiskNumber_; }
    std::uint16_t entriesOnDisk() const noexcept { return entriesOnDisk_; }
    std::uint16_t totalEntries() const noexcept { return totalEntries_; }
    std::uint32_t centralDirectorySize() const noexcept { return centralDirectorySize_; }
    std::uint32_t centralDirectoryOffset() const noexcept { return centralDirectoryOffset_; }
    std::uint16_t fileCommentLength() const noexcept { return fileCommentLength_; }
    const Bytes& fileComment() const noexcept { return fileComment_; }

private:
    std::uint16_t diskNumber_ = 0;
    std::uint16_t centralDirectoryStartDiskNumber_ = 0;
    std::uint16_t entriesOnDisk_ = 0;
    std::uint16_t totalEntries_ = 0;
    std::uint32_t centralDirectorySize_ = 0;
    std::uint32_t centralDirectoryOffset_ = 0;
    std::uint16_t fileCommentLength_ = 0;
    Bytes fileComment_;
};

}  // namespace zerade
