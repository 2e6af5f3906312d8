/*
 * Parses one central directory header at the given position and leaves the position right after
 * it. The signature and fixed little-endian fields are read in file order, then the variable name,
 * extra field and comment whose lengths those fields give. withRecordConversion reports running
 * out of data as ZipError incomplete.
 */
#include "Zerade/Zip/ZipStructs/CentralDirectoryFileHeader.h"

#include <cstdio>

#include "Zerade/Shared/DebugLog.h"

namespace zerade {

CentralDirectoryFileHeader CentralDirectoryFileHeader::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        CentralDirectoryFileHeader h;
        readSignature(data, position, signature);
        h.version_ = Version{data.readLittleInteger<std::uint16_t>(position)};
        h.readFields(data, position);
        h.fileCommentLength_ = data.readLittleInteger<std::uint16_t>(position);
        h.diskNumberStart_ = data.readLittleInteger<std::uint16_t>(position);
        h.internalAttributes_ = InternalFileAttribute(data.readLittleInteger<std::uint16_t>(position));
        h.externalAttributes_ = data.readLittleInteger<std::uint32_t>(position);
        h.offsetOfLocalHeader_ = data.readLittleInteger<std::uint32_t>(position);
        // The full length is known once the fixed fields are read, before any variable part. A
        // header over recommendedMaxLength is only logged, and only when debug logging is on.
        const std::int64_t total = h.length();
        if (total > recommendedMaxLength && debugLogEnabled()) {
            char line[160];
            // snprintf cuts a longer line to fit the 160-byte buffer rather than writing past it.
            std::snprintf(line, sizeof line,
                          "File header in central directory is %d bytes long and exceeds recommended max. size of %d bytes.",
                          static_cast<int>(total), static_cast<int>(recommendedMaxLength));
            debugLog("ReadZIP", line);
        }
        // The name, extra field and comment follow in that order, each sized by the length read
        // above.
        h.filename_ = data.subdata(position, h.filenameLength());
        h.extraField_ = readExtensibleData(data, position, h.extraFieldLength());
        h.fileComment_ = data.subdata(position, h.fileCommentLength_);
        return h;
    });
}

}  // namespace zerade
