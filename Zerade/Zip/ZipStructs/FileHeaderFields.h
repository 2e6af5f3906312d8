#pragma once

#include "Zerade/Zip/ZipStructs/CompressionMethod.h"
#include "Zerade/Zip/ZipStructs/DataStruct.h"
#include "Zerade/Zip/ZipStructs/GeneralPurposeBitFlag.h"
#include "Zerade/Zip/ZipStructs/MSDOSDateTime.h"
#include "Zerade/Zip/ZipStructs/Version.h"

namespace zerade {

// The run of 26 bytes that a local header and a central-directory entry share, from the version
// needed to extract to the extra field's length; the central entry has the version made by in front.
class FileHeaderFields {
public:
    Version versionNeeded() const noexcept { return versionNeeded_; }
    GeneralPurposeBitFlag flags() const noexcept { return flags_; }
    CompressionMethod compressionMethod() const noexcept { return compressionMethod_; }
    MSDOSTime modificationTime() const noexcept { return modificationTime_; }
    MSDOSDate modificationDate() const noexcept { return modificationDate_; }
    std::uint32_t crc32checksum() const noexcept { return crc32checksum_; }
    std::uint32_t compressedSize() const noexcept { return compressedSize_; }
    std::uint32_t uncompressedSize() const noexcept { return uncompressedSize_; }
    std::uint16_t filenameLength() const noexcept { return filenameLength_; }
    std::uint16_t extraFieldLength() const noexcept { return extraFieldLength_; }

protected:
    // Reads the run at `position` and leaves the position right after it.
    void readFields(SplitData& data, Position& position);

private:
    Version versionNeeded_;
    GeneralPurposeBitFlag flags_;
    CompressionMethod compressionMethod_ = CompressionMethod::noCompression;
    MSDOSTime modificationTime_;
    MSDOSDate modificationDate_;
    std::uint32_t crc32checksum_ = 0;
    std::uint32_t compressedSize_ = 0;
    std::uint32_t uncompressedSize_ = 0;
    std::uint16_t filenameLength_ = 0;
    std::uint16_t extraFieldLength_ = 0;
};

// Reads a method number, throwing unknownCompressionMethod with it when the table names no member.
CompressionMethod readCompressionMethod(SplitData& data, Position& position);

}  // namespace zerade
