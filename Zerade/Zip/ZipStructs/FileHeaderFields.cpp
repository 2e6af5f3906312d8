/*
 * Reads the fields shared by local and central headers in their on-disk order, each little-endian,
 * and checks the compression method against the known methods.
 */
#include "Zerade/Zip/ZipStructs/FileHeaderFields.h"

namespace zerade {

CompressionMethod readCompressionMethod(SplitData& data, Position& position) {
    const auto raw = data.readLittleInteger<std::uint16_t>(position);
    const auto method = compressionMethodFromRawValue(raw);
    // The error carries the raw number; the position has already moved past its two bytes.
    if (!method) throw ZipError::unknownMethod(raw);
    return *method;
}

// Order matters because each read advances the position: 2+2+2+2+2+4+4+4+2+2 gives 26 bytes in
// all.
void FileHeaderFields::readFields(SplitData& data, Position& position) {
    versionNeeded_ = Version{data.readLittleInteger<std::uint16_t>(position)};
    flags_ = GeneralPurposeBitFlag(data.readLittleInteger<std::uint16_t>(position));
    compressionMethod_ = readCompressionMethod(data, position);
    modificationTime_ = MSDOSTime{data.readLittleInteger<std::uint16_t>(position)};
    modificationDate_ = MSDOSDate{data.readLittleInteger<std::uint16_t>(position)};
    crc32checksum_ = data.readLittleInteger<std::uint32_t>(position);
    compressedSize_ = data.readLittleInteger<std::uint32_t>(position);
    uncompressedSize_ = data.readLittleInteger<std::uint32_t>(position);
    filenameLength_ = data.readLittleInteger<std::uint16_t>(position);
    extraFieldLength_ = data.readLittleInteger<std::uint16_t>(position);
}

}  // namespace zerade
