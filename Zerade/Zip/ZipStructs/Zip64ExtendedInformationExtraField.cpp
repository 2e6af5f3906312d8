/*
 * Reads one Zip64 extended information item. It keeps the item's data bytes and fills each
 * optional value only when the size reaches past it.
 */
#include "Zerade/Zip/ZipStructs/Zip64ExtendedInformationExtraField.h"

namespace zerade {

Zip64ExtendedInformationExtraField Zip64ExtendedInformationExtraField::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        Zip64ExtendedInformationExtraField item;
        if (data.readLittleInteger<std::uint16_t>(position) != headerIdentifier) {
            throw ZipError(ZipError::unexpectedBytes);
        }
        const auto size = data.readLittleInteger<std::uint16_t>(position);
        // A size of 28 fills all four values and 16 fills the two sizes. A size of 20 also fills
        // only the two sizes, leaving its last 4 bytes in rawData alone.
        if (size > maximumLength) throw ZipError(ZipError::invalidExtraField);
        item.length_ = size;
        item.rawData_ = data.subdata(position, size);
        const std::uint8_t* p = item.rawData_.data();
        if (size >= 8) item.uncompressedSize_ = loadLittleEndian<std::uint64_t>(p);
        if (size >= 16) item.compressedSize_ = loadLittleEndian<std::uint64_t>(p + 8);
        if (size >= 24) item.localHeaderOffset_ = loadLittleEndian<std::uint64_t>(p + 16);
        if (size == 28) item.diskStartNumber_ = loadLittleEndian<std::uint32_t>(p + 24);
        return item;
    });
}

}  // namespace zerade
