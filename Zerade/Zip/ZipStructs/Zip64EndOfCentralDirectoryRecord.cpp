/*
 * Reads the Zip64 end record field by field. Whatever the record's length field leaves after the
 * fixed fields is then split into extensible data items.
 */
#include "Zerade/Zip/ZipStructs/Zip64EndOfCentralDirectoryRecord.h"

#include <limits>

namespace zerade {

Zip64EndOfCentralDirectoryRecord Zip64EndOfCentralDirectoryRecord::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        Zip64EndOfCentralDirectoryRecord r;
        readSignature(data, position, signature);
        r.length_ = data.readLittleInteger<std::uint64_t>(position);
        r.versionMadeBy_ = Version{data.readLittleInteger<std::uint16_t>(position)};
        r.versionNeeded_ = Version{data.readLittleInteger<std::uint16_t>(position)};
        r.diskNumber_ = data.readLittleInteger<std::uint32_t>(position);
        r.centralDirectoryStartDiskNumber_ = data.readLittleInteger<std::uint32_t>(position);
        r.entriesOnDisk_ = data.readLittleInteger<std::uint64_t>(position);
        r.totalEntries_ = data.readLittleInteger<std::uint64_t>(position);
        r.centralDirectorySize_ = data.readLittleInteger<std::uint64_t>(position);
        r.centralDirectoryOffset_ = data.readLittleInteger<std::uint64_t>(position);
        // A length that does not fit a signed 64-bit count cannot describe a real sector.
        if (r.length_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw ZipError(ZipError::invalidExtraField);
        }
        // The fixed fields after the length field take 2+2+4+4+8+8+8+8 = 44 bytes. A length of 44
        // gives an empty sector, and one below 44 gives a negative count that readExtensibleData
        // rejects.
        r.extensibleData_ = readExtensibleData(data, position, static_cast<std::int64_t>(r.length_) - 44);
        return r;
    });
}

}  // namespace zerade
