/*
 * Finds and parses the end of central directory record in the last segment. find scans backwards
 * for the record's signature within the window that a record plus the longest comment can occupy.
 * read parses the record and requires its comment to run exactly to the segment's end.
 * readOnLastDisk wraps read for an offset on the last segment and hands back the offset after it.
 */
#include "Zerade/Zip/ZipStructs/EndOfCentralDirectoryRecord.h"

#include <algorithm>

namespace zerade {

std::int64_t EndOfCentralDirectoryRecord::find(SplitData& data) {
    const std::int64_t last = data.numberOfDisks() - 1;
    // This is the highest offset at which a whole record fits, so the scan starts as near the end
    // as possible.
    return find(data, data.size(last) - minLength);
}

std::int64_t EndOfCentralDirectoryRecord::find(SplitData& data, std::int64_t highest) {
    const std::int64_t last = data.numberOfDisks() - 1;
    const std::int64_t size = data.size(last);
    // The scan runs from highest (never above size − minLength) down to size − maxLength, or down
    // to 0 for a small segment. A segment shorter than minLength makes start negative, so the loop
    // never runs and the record is reported missing.
    const std::int64_t start = std::min(highest, size - minLength);
    const std::int64_t lowest = std::max<std::int64_t>(0, size - maxLength);
    for (std::int64_t offset = start; offset >= lowest; --offset) {
        if (data.peekLittleInteger<std::uint32_t>(Position{last, offset}) == signature) return offset;
    }
    throw ZipError(ZipError::endOfCentralDirectoryRecordMissing);
}

EndOfCentralDirectoryRecord EndOfCentralDirectoryRecord::read(SplitData& data, Position& position) {
    // The size is captured before reading, to check afterwards that the record ended on its own
    // segment at that size.
    const std::int64_t segmentSize = data.size(position.disk);
    const std::int64_t disk = position.disk;
    EndOfCentralDirectoryRecord record = withRecordConversion([&] {
        EndOfCentralDirectoryRecord r;
        readSignature(data, position, signature);
        r.diskNumber_ = data.readLittleInteger<std::uint16_t>(position);
        r.centralDirectoryStartDiskNumber_ = data.readLittleInteger<std::uint16_t>(position);
        r.entriesOnDisk_ = data.readLittleInteger<std::uint16_t>(position);
        r.totalEntries_ = data.readLittleInteger<std::uint16_t>(position);
        r.centralDirectorySize_ = data.readLittleInteger<std::uint32_t>(position);
        r.centralDirectoryOffset_ = data.readLittleInteger<std::uint32_t>(position);
        r.fileCommentLength_ = data.readLittleInteger<std::uint16_t>(position);
        r.fileComment_ = data.subdata(position, r.fileCommentLength_);
        return r;
    });
    // Nothing may follow the comment in the segment.
    if (position.disk != disk || position.offset != segmentSize) throw ZipError(ZipError::unexpectedBytes);
    return record;
}

EndOfCentralDirectoryRecord EndOfCentralDirectoryRecord::readOnLastDisk(SplitData& data, std::int64_t& offset) {
    Position position{data.numberOfDisks() - 1, offset};
    auto record = read(data, position);
    // Hands back the offset after the record, which on success equals the segment's size.
    offset = position.offset;
    return record;
}

}  // namespace zerade
