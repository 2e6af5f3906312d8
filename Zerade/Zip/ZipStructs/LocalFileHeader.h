#pragma once

#include "Zerade/Zip/ZipStructs/CompressionMethod.h"
#include "Zerade/Zip/ZipStructs/DataStruct.h"
#include "Zerade/Zip/ZipStructs/GeneralPurposeBitFlag.h"
#include "Zerade/Zip/ZipStructs/MSDOSDateTime.h"
#include "Zerade/Zip/ZipStructs/Version.h"

namespace zerade {

// The header in front of each member's data; reading it leaves the position at the data's first byte.
class LocalFileHeader {
public:
    static constexpr std::uint32_t signature = 0x04034B50;
    static constexpr std::int64_t minLength = 30;

    static LocalFileHeader read(SplitData& data, Position& position);

    Version version() const noexcept { return version_; }
    GeneralPurposeBitFlag flags() const noexcept { return flags_; }
    CompressionMethod compressionMethod() const noexcept { return compressionMethod_; }
    MSDOSTime modificationTime() const noexcept { return modificationTime_; }
    MSDOSDate modificationDate() const noexcept { return modificationDate_; }
    std::uint32_t crc32checksum() const noexcept { return crc32checksum_; }
    std::uint32_t compressedSize() const noexcept { return compressedSize_; }
    std::uint32_t uncompressedSize() const noexcept { return uncompressedSize_; }
    std::uint16_t filenameLength() const noexcept { return filenameLength_; }
    std::uint16_t extraFieldLength() const noexcept { return extraFieldLength_; }
    const Bytes& filename() const noexcept { return filename_; }
    // Raw bytes, not split into items.
    const Bytes& extraField() const noexcept { return extraField_; }

private:
    Version version_;
    GeneralPurposeBitFlag flags_;
    CompressionMethod compressionMethod_ = CompressionMethod::noCompression;
    MSDOSTime modificationTime_;
    MSDOSDate modificationDate_;
    std::uint32_t crc32checksum_ = 0;
    std::uint32_t compressedSize_ = 0;
    std::uint32_t uncompressedSize_ = 0;
    std::uint16_t filenameLength_ = 0;
    std::uint16_t extraFieldLength_ = 0;
    Bytes filename_;
    Bytes extraField_;
};

// Reads a method number, throwing unknownCompressionMethod with it when the table names no member.
CompressionMethod readCompressionMethod(SplitData& data, Position& position);

}  // namespace zerade
