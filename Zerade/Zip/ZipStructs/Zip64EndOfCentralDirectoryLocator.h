/*
 * Declares the Zip64 locator record, its fixed length and its readers. peekOnLastDisk hands
 * readOnLastDisk a copy of the offset, so the caller's offset stays where it was.
 */
#pragma once

#include "Zerade/Zip/ZipStructs/DataStruct.h"

namespace zerade {

// The 20 bytes right before the end record of a Zip64 archive, pointing at the Zip64 end record.
class Zip64EndOfCentralDirectoryLocator {
public:
    static constexpr std::uint32_t signature = 0x07064B50;
    // 4 signature bytes plus 4 + 8 + 4 for the three fields.
    static constexpr std::int64_t length = 20;

    static Zip64EndOfCentralDirectoryLocator read(SplitData& data, Position& position);
    static Zip64EndOfCentralDirectoryLocator readOnLastDisk(SplitData& data, std::int64_t& offset);
    static Zip64EndOfCentralDirectoryLocator peekOnLastDisk(SplitData& data, std::int64_t offset) {
        return readOnLastDisk(data, offset);
    }

    std::uint32_t zip64EndRecordStartDiskNumber() const noexcept { return zip64EndRecordStartDiskNumber_; }
    std::uint64_t zip64EndRecordRelativeOffset() const noexcept { return zip64EndRecordRelativeOffset_; }
    std::uint32_t totalNumberOfDisks() const noexcept { return totalNumberOfDisks_; }

private:
    std::uint32_t zip64EndRecordStartDiskNumber_ = 0;
    std::uint64_t zip64EndRecordRelativeOffset_ = 0;
    std::uint32_t totalNumberOfDisks_ = 0;
};

}  // namespace zerade
