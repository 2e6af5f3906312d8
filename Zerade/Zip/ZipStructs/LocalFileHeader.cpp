#include "Zerade/Zip/ZipStructs/LocalFileHeader.h"

namespace zerade {

CompressionMethod readCompressionMethod(SplitData& data, Position& position) {
    const auto raw = data.readLittleInteger<std::uint16_t>(position);
    const auto method = compressionMethodFromRawValue(raw);
    if (!method) throw ZipError::unknownMethod(raw);
    return *method;
}

LocalFileHeader LocalFileHeader::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        LocalFileHeader h;
        if (data.readLittleInteger<std::uint32_t>(position) != signature) {
            throw ZipError(ZipError::unexpectedSignature);
        }
        h.version_ = Version{data.readLittleInteger<std::uint16_t>(position)};
        h.flags_ = GeneralPurposeBitFlag(data.readLittleInteger<std::uint16_t>(position));
        h.compressionMethod_ = readCompressionMethod(data, position);
        h.modificationTime_ = MSDOSTime{data.readLittleInteger<std::uint16_t>(position)};
        h.modificationDate_ = MSDOSDate{data.readLittleInteger<std::uint16_t>(position)};
        h.crc32checksum_ = data.readLittleInteger<std::uint32_t>(position);
        h.compressedSize_ = data.readLittleInteger<std::uint32_t>(position);
        h.uncompressedSize_ = data.readLittleInteger<std::uint32_t>(position);
        h.filenameLength_ = data.readLittleInteger<std::uint16_t>(position);
        h.extraFieldLength_ = data.readLittleInteger<std::uint16_t>(position);
        h.filename_ = data.subdata(position, h.filenameLength_);
        h.extraField_ = data.subdata(position, h.extraFieldLength_);
        return h;
    });
}

}  // namespace zerade
