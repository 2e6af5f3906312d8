#pragma once

#include "Zerade/Zip/ZipStructs/FileHeaderFields.h"

namespace zerade {

// The header in front of each member's data; reading it leaves the position at the data's first byte.
class LocalFileHeader {
public:
    static constexpr std::uint32_t signature = 0x04034B50;
    static constexpr std::int64_t minLength = 30;

    static LocalFileHeader read(SplitData& data, Position& position);

    Version version() const noexcept { return fields_.versionNeeded; }
    GeneralPurposeBitFlag flags() const noexcept { return fields_.flags; }
    CompressionMethod compressionMethod() const noexcept { return fields_.compressionMethod; }
    MSDOSTime modificationTime() const noexcept { return fields_.modificationTime; }
    MSDOSDate modificationDate() const noexcept { return fields_.modificationDate; }
    std::uint32_t crc32checksum() const noexcept { return fields_.crc32checksum; }
    std::uint32_t compressedSize() const noexcept { return fields_.compressedSize; }
    std::uint32_t uncompressedSize() const noexcept { return fields_.uncompressedSize; }
    std::uint16_t filenameLength() const noexcept { return fields_.filenameLength; }
    std::uint16_t extraFieldLength() const noexcept { return fields_.extraFieldLength; }
    const Bytes& filename() const noexcept { return filename_; }
    // Raw bytes, not split into items.
    const Bytes& extraField() const noexcept { return extraField_; }

private:
    FileHeaderFields fields_;
    Bytes filename_;
    Bytes extraField_;
};

}  // namespace zerade
