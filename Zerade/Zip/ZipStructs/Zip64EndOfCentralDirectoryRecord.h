/*
 * Declares the Zip64 end record with its 64-bit counts, sizes and offset, plus the recognised
 * extensible data items read after its fixed fields.
 */
#pragma once

#include <vector>

#include "Zerade/Zip/ZipStructs/DataStruct.h"
#include "Zerade/Zip/ZipStructs/ExtensibleDataField.h"
#include "Zerade/Zip/ZipStructs/Version.h"

namespace zerade {

// The Zip64 end of central directory record, with 64-bit counts and sizes.
class Zip64EndOfCentralDirectoryRecord {
public:
    static constexpr std::uint32_t signature = 0x06064B50;
    // 12 bytes of signature and length field plus the 44 fixed bytes that the length field counts.
    static constexpr std::int64_t minLength = 56;

    static Zip64EndOfCentralDirectoryRecord read(SplitData& data, Position& position);

    // The value as stored. It counts the 44 fixed bytes after the length field plus the extensible
    // data sector, not the first 12 bytes.
    std::uint64_t length() const noexcept { return length_; }
    Version versionMadeBy() const noexcept { return versionMadeBy_; }
    Version versionNeeded() const noexcept { return versionNeeded_; }
    std::uint32_t diskNumber() const noexcept { return diskNumber_; }
    std::uint32_t centralDirectoryStartDiskNumber() const noexcept { return centralDirectoryStartDiskNumber_; }
    std::uint64_t entriesOnDisk() const noexcept { return entriesOnDisk_; }
    std::uint64_t totalEntries() const noexcept { return totalEntries_; }
    std::uint64_t centralDirectorySize() const noexcept { return centralDirectorySize_; }
    std::uint64_t centralDirectoryOffset() const noexcept { return centralDirectoryOffset_; }
    // Only recognised items; the others in the sector were skipped while reading.
    const std::vector<ExtensibleDataFieldPtr>& extensibleData() const noexcept { return extensibleData_; }

private:
    std::uint64_t length_ = 0;
    Version versionMadeBy_;
    Version versionNeeded_;
    std::uint32_t diskNumber_ = 0;
    std::uint32_t centralDirectoryStartDiskNumber_ = 0;
    std::uint64_t entriesOnDisk_ = 0;
    std::uint64_t totalEntries_ = 0;
    std::uint64_t centralDirectorySize_ = 0;
    std::uint64_t centralDirectoryOffset_ = 0;
    std::vector<ExtensibleDataFieldPtr> extensibleData_;
};

}  // namespace zerade
