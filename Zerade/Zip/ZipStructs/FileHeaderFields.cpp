#include "Zerade/Zip/ZipStructs/FileHeaderFields.h"

namespace zerade {

CompressionMethod readCompressionMethod(SplitData& data, Position& position) {
    const auto raw = data.readLittleInteger<std::uint16_t>(position);
    const auto method = compressionMethodFromRawValue(raw);
    if (!method) throw ZipError::unknownMethod(raw);
    return *method;
}

FileHeaderFields FileHeaderFields::read(SplitData& data, Position& position) {
    FileHeaderFields f;
    f.versionNeeded = Version{data.readLittleInteger<std::uint16_t>(position)};
    f.flags = GeneralPurposeBitFlag(data.readLittleInteger<std::uint16_t>(position));
    f.compressionMethod = readCompressionMethod(data, position);
    f.modificationTime = MSDOSTime{data.readLittleInteger<std::uint16_t>(position)};
    f.modificationDate = MSDOSDate{data.readLittleInteger<std::uint16_t>(position)};
    f.crc32checksum = data.readLittleInteger<std::uint32_t>(position);
    f.compressedSize = data.readLittleInteger<std::uint32_t>(position);
    f.uncompressedSize = data.readLittleInteger<std::uint32_t>(position);
    f.filenameLength = data.readLittleInteger<std::uint16_t>(position);
    f.extraFieldLength = data.readLittleInteger<std::uint16_t>(position);
    return f;
}

}  // namespace zerade
