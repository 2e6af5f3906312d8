#include "Zerade/Zip/ZipStructs/CentralDirectoryFileHeader.h"

#include <cstdio>

#include "Zerade/Shared/DebugLog.h"
#include "Zerade/Zip/ZipStructs/LocalFileHeader.h"

namespace zerade {

CentralDirectoryFileHeader CentralDirectoryFileHeader::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        CentralDirectoryFileHeader h;
        if (data.readLittleInteger<std::uint32_t>(position) != signature) {
            throw ZipError(ZipError::unexpectedSignature);
        }
        h.version_ = Version{data.readLittleInteger<std::uint16_t>(position)};
        h.versionNeeded_ = Version{data.readLittleInteger<std::uint16_t>(position)};
        h.flags_ = GeneralPurposeBitFlag(data.readLittleInteger<std::uint16_t>(position));
        h.compressionMethod_ = readCompressionMethod(data, position);
        h.modificationTime_ = MSDOSTime{data.readLittleInteger<std::uint16_t>(position)};
        h.modificationDate_ = MSDOSDate{data.readLittleInteger<std::uint16_t>(position)};
        h.crc32checksum_ = data.readLittleInteger<std::uint32_t>(position);
        h.compressedSize_ = data.readLittleInteger<std::uint32_t>(position);
        h.uncompressedSize_ = data.readLittleInteger<std::uint32_t>(position);
        h.filenameLength_ = data.readLittleInteger<std::uint16_t>(position);
        h.extraFieldLength_ = data.readLittleInteger<std::uint16_t>(position);
        h.fileCommentLength_ = data.readLittleInteger<std::uint16_t>(position);
        h.diskNumberStart_ = data.readLittleInteger<std::uint16_t>(position);
        h.internalAttributes_ = InternalFileAttribute(data.readLittleInteger<std::uint16_t>(position));
        h.externalAttributes_ = data.readLittleInteger<std::uint32_t>(position);
        h.offsetOfLocalHeader_ = data.readLittleInteger<std::uint32_t>(position);
        const std::int64_t total = h.length();
        if (total > recommendedMaxLength && debugLogEnabled()) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "File header in central directory is %d bytes long and exceeds recommended max. size of %d bytes.",
                          static_cast<int>(total), static_cast<int>(recommendedMaxLength));
            debugLog("ReadZIP", line);
        }
        h.filename_ = data.subdata(position, h.filenameLength_);
        h.extraField_ = readExtensibleData(data, position, h.extraFieldLength_);
        h.fileComment_ = data.subdata(position, h.fileCommentLength_);
        return h;
    });
}

}  // namespace zerade
