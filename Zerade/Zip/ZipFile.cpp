/*
 * Opens a ZIP archive from one file or an ordered set of segments and indexes its central
 * directory by member name. The constructor checks the wrappers and finds the end record by a
 * backward search on the last segment. It follows a ZIP64 locator when one sits right before that
 * record, then checks the segment count and the directory's bounds. It reads every central
 * directory header into entries_ and directoryOrder_, and only after all checks pass does it keep
 * the SplitData in fileData_, which read() later hands to FileEntry::extract. openSegments turns
 * file extensions into segment numbers and sorts the files before opening.
 */
#include "Zerade/Zip/ZipFile.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_set>

#include "Zerade/Shared/FileError.h"
#include "Zerade/Shared/Text.h"
#include "Zerade/Zip/ZipError.h"
#include "Zerade/Zip/ZipStructs/CentralDirectoryFileHeader.h"
#include "Zerade/Zip/ZipStructs/EndOfCentralDirectoryRecord.h"
#include "Zerade/Zip/ZipStructs/Zip64EndOfCentralDirectoryLocator.h"
#include "Zerade/Zip/ZipStructs/Zip64EndOfCentralDirectoryRecord.h"

namespace zerade {

namespace {

constexpr std::string_view kResourceForkFolder = "__MACOSX/";

// Returns the text after the last dot of the final path component: "a/b.z01" gives "z01". A name
// with no dot, or whose last dot is its first character as in ".zip", gives an empty string.
std::string pathExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return std::string();
    return name.substr(dot + 1);
}

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    // std::from_chars accepts a leading '-' but not '+', so one '+' is stripped by hand; a second
    // sign after it, as in "+-3", is refused. "+05" gives 5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int64_t checkedSigned(std::uint64_t value, ZipError::Case failure) {
    // Unsigned 64-bit fields above INT64_MAX cannot be used as positions, so they fail with the
    // given case.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw ZipError(failure);
    return static_cast<std::int64_t>(value);
}

struct EndRecordAt {
    EndOfCentralDirectoryRecord record;
    std::int64_t offset;
};

// The end record found searching backwards. A comment may hold the record's signature itself; when
// the match nearest the end does not read as a record, the search goes on further back, and only when
// no match reads does the first match's error stand.
EndRecordAt findEndRecord(SplitData& data) {
    // The first candidate is the signature match nearest the end of the last segment.
    std::int64_t offset = EndOfCentralDirectoryRecord::find(data);
    std::optional<ZipError> firstError;
    for (;;) {
        try {
            return EndRecordAt{EndOfCentralDirectoryRecord::peekOnLastDisk(data, offset), offset};
        } catch (const ZipError& error) {
            // Only a match that does not read as a whole record (trailing bytes, or too short)
            // moves the search back; any other error ends it.
            if (error.errorCase() != ZipError::unexpectedBytes && error.errorCase() != ZipError::incomplete) throw;
            if (!firstError) firstError = error;
        }
        try {
            // The search resumes one byte below the failed match. When no earlier match exists,
            // the first failure is reported; firstError is always set here, because a failure was
            // caught before this point.
            offset = EndOfCentralDirectoryRecord::find(data, offset - 1);
        } catch (const ZipError&) {
            throw *firstError;
        }
    }
}

}  // namespace

std::optional<std::string> ZipFile::Iterator::next() {
    // Yields each name once, then none on every later call.
    if (index_ >= names_.size()) return std::nullopt;
    return names_[index_++];
}

std::shared_ptr<ZipFile> ZipFile::open(const std::string& path) { return open(FileWrapper::fromPath(path)); }

std::shared_ptr<ZipFile> ZipFile::open(FileWrapperPtr fileWrapper) {
    return open(std::vector<FileWrapperPtr>{std::move(fileWrapper)});
}

std::shared_ptr<ZipFile> ZipFile::open(std::vector<FileWrapperPtr> fileWrappers) {
    return std::make_shared<ZipFile>(std::move(fileWrappers));
}

std::vector<std::int64_t> ZipFile::segmentNumbers(const std::vector<std::string>& segmentPaths) {
    // A .zip file gets the count itself, so it sorts after every .zNN file: for "a.z01", "a.z02",
    // "a.zip" the numbers are 1, 2, 3.
    const auto n = static_cast<std::int64_t>(segmentPaths.size());
    std::vector<std::int64_t> numbers;
    numbers.reserve(segmentPaths.size());
    for (const auto& path : segmentPaths) {
        const std::string extension = pathExtension(path);
        if (extension == "zip") {
            numbers.push_back(n);
            continue;
        }
        // Any other extension must be 'z' followed by at least one more character.
        if (extension.size() < 2 || extension.front() != 'z') {
            throw FileError(FileError::invalidSegmentFileExtension);
        }
        const auto number = parseInteger(std::string_view(extension).substr(1));
        // The number must lie from 1 to count − 1, leaving count to the .zip file; with three
        // paths, "z00" or "z03" fails.
        if (!number || *number < 1 || *number >= n) throw FileError(FileError::invalidSegmentFileExtension);
        numbers.push_back(*number);
    }
    return numbers;
}

std::shared_ptr<ZipFile> ZipFile::openSegments(const std::vector<std::string>& segmentPaths) {
    const auto numbers = segmentNumbers(segmentPaths);
    std::vector<std::pair<std::int64_t, FileWrapperPtr>> segments;
    for (std::size_t i = 0; i < segmentPaths.size(); ++i) {
        segments.emplace_back(numbers[i], FileWrapper::fromPath(segmentPaths[i]));
    }
    // stable_sort keeps equal numbers in path order; the wrappers then go to open() first segment
    // first.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FileWrapperPtr> wrappers;
    for (auto& segment : segments) wrappers.push_back(std::move(segment.second));
    return open(std::move(wrappers));
}

ZipFile::ZipFile(std::vector<FileWrapperPtr> fileWrappers) {
    for (const auto& wrapper : fileWrappers) {
        // Every wrapper is checked before any segment is loaded.
        if (!wrapper || !wrapper->isRegularFile()) throw FileError(FileError::readFailed);
    }
    const auto count = static_cast<std::int64_t>(fileWrappers.size());
    auto data = std::make_shared<SplitData>(std::move(fileWrappers));
    const std::int64_t lastDisk = count - 1;

    const auto [endRecord, endOffset] = findEndRecord(*data);

    std::optional<Zip64EndOfCentralDirectoryLocator> locator;
    // A ZIP64 locator, when present, ends exactly where the end record starts; a negative offset
    // leaves no room for one.
    const std::int64_t locatorOffset = endOffset - Zip64EndOfCentralDirectoryLocator::length;
    if (locatorOffset >= 0) {
        try {
            locator = Zip64EndOfCentralDirectoryLocator::peekOnLastDisk(*data, locatorOffset);
        } catch (const ZipError& error) {
            // A wrong signature only means there is no locator; other failures, such as a short
            // read, propagate.
            if (error.errorCase() != ZipError::unexpectedSignature) throw;
        }
    }

    std::int64_t directoryDisk, directoryOffset, directorySize, directoryEnd;
    std::uint64_t entryCount;
    if (locator) {
        const std::int64_t disks = locator->totalNumberOfDisks();
        // The locator's disk count must equal the number of segments given.
        if (count < disks) throw FileError(FileError::segmentMissing);
        if (count > disks) throw FileError(FileError::tooManySegments);
        Position position{locator->zip64EndRecordStartDiskNumber(),
                          checkedSigned(locator->zip64EndRecordRelativeOffset(), ZipError::incomplete)};
        const auto zip64Record = Zip64EndOfCentralDirectoryRecord::read(*data, position);
        // The ZIP64 record must end exactly where the locator starts. Normalizing lets an end at a
        // segment's last byte match the start of the next segment.
        if (data->normalized(position) != data->normalized(Position{lastDisk, locatorOffset})) {
            throw ZipError(ZipError::unexpectedBytes);
        }
        // The classic record's disk number must agree with the locator's count.
        if (disks != static_cast<std::int64_t>(endRecord.diskNumber()) + 1) {
            throw ZipError(ZipError::conflictingValues);
        }
        directoryDisk = zip64Record.centralDirectoryStartDiskNumber();
        directoryOffset = checkedSigned(zip64Record.centralDirectoryOffset(), ZipError::invalidCentralDirectoryOffset);
        directorySize = checkedSigned(zip64Record.centralDirectorySize(), ZipError::invalidCentralDirectoryLength);
        entryCount = zip64Record.totalEntries();
        // With ZIP64, the central directory must end where the ZIP64 record starts.
        directoryEnd = static_cast<std::int64_t>(locator->zip64EndRecordRelativeOffset());
    } else {
        const std::int64_t disks = static_cast<std::int64_t>(endRecord.diskNumber()) + 1;
        if (count < disks) throw FileError(FileError::segmentMissing);
        if (count > disks) throw FileError(FileError::tooManySegments);
        directoryDisk = endRecord.centralDirectoryStartDiskNumber();
        directoryOffset = endRecord.centralDirectoryOffset();
        directorySize = endRecord.centralDirectorySize();
        entryCount = endRecord.totalEntries();
        // Without ZIP64, the directory must end where the end record starts.
        directoryEnd = endOffset;
    }

    // An empty comment leaves comment_ as none rather than an empty string.
    if (!endRecord.fileComment().empty()) comment_ = decodeUTF8(endRecord.fileComment());

    // The directory must start on or before the last segment, and on the last segment it must not
    // start after the end record.
    if (directoryDisk > lastDisk || (directoryDisk == lastDisk && endOffset < directoryOffset)) {
        throw ZipError(ZipError::invalidCentralDirectoryOffset);
    }
    std::int64_t directoryLimit;
    // Example on the last segment: an end record at 1000 and a directory at 900 with size 150 give
    // a limit of 1050, which is past 1000, so the length is rejected.
    if (__builtin_add_overflow(directoryOffset, directorySize, &directoryLimit) ||
        (directoryDisk == lastDisk && endOffset < directoryLimit)) {
        throw ZipError(ZipError::invalidCentralDirectoryLength);
    }

    Position position{directoryDisk, directoryOffset};
    std::uint64_t headerCount = 0;
    std::int64_t byteCount = 0;
    std::unordered_set<std::string> seen;
    // Headers are read until their summed lengths reach the declared size; any disagreement
    // between the headers read and the directory's end shows up in the position check below.
    while (byteCount < directorySize) {
        const auto header = CentralDirectoryFileHeader::read(*data, position);
        auto entry = std::make_shared<FileEntry>(header, TextEncoding::utf8);
        const std::string& name = entry->filename();
        // A name that is already stored fails the open.
        if (entries_.count(name) != 0) throw ZipError(ZipError::duplicateFileName);
        // Names under "__MACOSX/" are read and counted but not stored.
        if (name.compare(0, kResourceForkFolder.size(), kResourceForkFolder) != 0) {
            directoryOrder_.push_back(name);
            entries_.emplace(name, std::move(entry));
        }
        ++headerCount;
        // The counts include the skipped "__MACOSX/" headers, so both comparisons below see every
        // header.
        byteCount += header.length();
    }
    // The last header must end exactly at directoryEnd on the last segment.
    if (data->normalized(position) != data->normalized(Position{lastDisk, directoryEnd})) {
        throw ZipError(ZipError::invalidCentralDirectoryLength);
    }
    if (headerCount != entryCount) throw ZipError(ZipError::invalidNumberOfCentralDirectoryEntries);
    // This is assigned only after every check has passed, so any constructed ZipFile has its data.
    fileData_ = std::move(data);
}

std::vector<std::string> ZipFile::filenames() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) names.push_back(name);
    return names;
}

std::vector<std::string> ZipFile::filenamesInDirectoryOrder() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> listed;
    // directoryOrder_ can name members that setEntries has since removed; those are skipped, and
    // listed keeps a name from appearing twice.
    for (const auto& name : directoryOrder_) {
        if (entries_.count(name) != 0 && listed.insert(name).second) names.push_back(name);
    }
    // Names that only setEntries added come after, in the map's order.
    for (const auto& [name, entry] : entries_) {
        if (listed.count(name) == 0) names.push_back(name);
    }
    return names;
}

Bytes ZipFile::read(const std::string& filename) {
    Bytes bytes;
    read(filename, bytes);
    return bytes;
}

void ZipFile::read(const std::string& filename, Bytes& output) {
    const auto found = entries_.find(filename);
    if (found == entries_.end()) throw FileError(FileError::doesNotExist);
    // Extraction reads the member's bytes from the shared segment data.
    found->second->extract(*fileData_, output);
}

std::optional<Bytes> ZipFile::operator[](const std::string& filename) {
    try {
        return read(filename);
    } catch (const Error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace zerade
