#pragma once

#include "Zerade/Zip/ZipStructs/CompressionMethod.h"
#include "Zerade/Zip/ZipStructs/DataStruct.h"
#include "Zerade/Zip/ZipStructs/GeneralPurposeBitFlag.h"
#include "Zerade/Zip/ZipStructs/MSDOSDateTime.h"
#include "Zerade/Zip/ZipStructs/Version.h"

namespace zerade {

// The run of 26 bytes that a local header and a central-directory entry share, from the version
// needed to extract to the extra field's length; the central entry has the version made by in front.
struct FileHeaderFields {
    Version versionNeeded;
    GeneralPurposeBitFlag flags;
    CompressionMethod compressionMethod = CompressionMethod::noCompression;
    MSDOSTime modificationTime;
    MSDOSDate modificationDate;
    std::uint32_t crc32checksum = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t filenameLength = 0;
    std::uint16_t extraFieldLength = 0;

    static FileHeaderFields read(SplitData& data, Position& position);
};

// Reads a method number, throwing unknownCompressionMethod with it when the table names no member.
CompressionMethod readCompressionMethod(SplitData& data, Position& position);

}  // namespace zerade
