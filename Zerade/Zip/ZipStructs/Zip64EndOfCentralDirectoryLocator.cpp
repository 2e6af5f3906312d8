/*
 * Reads the locator's signature and three fields, either at a given position or at an offset on
 * the last segment.
 */
#include "Zerade/Zip/ZipStructs/Zip64EndOfCentralDirectoryLocator.h"

namespace zerade {

Zip64EndOfCentralDirectoryLocator Zip64EndOfCentralDirectoryLocator::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        Zip64EndOfCentralDirectoryLocator locator;
        readSignature(data, position, signature);
        locator.zip64EndRecordStartDiskNumber_ = data.readLittleInteger<std::uint32_t>(position);
        locator.zip64EndRecordRelativeOffset_ = data.readLittleInteger<std::uint64_t>(position);
        locator.totalNumberOfDisks_ = data.readLittleInteger<std::uint32_t>(position);
        return locator;
    });
}

Zip64EndOfCentralDirectoryLocator Zip64EndOfCentralDirectoryLocator::readOnLastDisk(SplitData& data,
                                                                                   std::int64_t& offset) {
    // The last segment is numberOfDisks() - 1. With three segments the read happens on segment 2,
    // and the offset ends 20 bytes further on.
    Position position{data.numberOfDisks() - 1, offset};
    auto locator = read(data, position);
    offset = position.offset;
    return locator;
}

}  // namespace zerade
