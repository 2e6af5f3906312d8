/*
 * Tests the readers of the ZIP record structures against hand-built byte strings. The records
 * covered are the end of central directory record and its backward search, the Zip64 end record
 * and locator, the Zip64 extended information item, generic extensible data, and central and local
 * file headers. Small helpers write single records field by field, while centralHeader cuts one
 * header out of a whole archive made by ZipBuilder. Errors are compared by name through thrownBy,
 * with "no error" for a read that succeeds. LogCapture collects debug log lines so tests can check
 * what the readers report about unknown or oversized data.
 */
#include <gtest/gtest.h>

#include "tests/zerade/ErrorNames.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Shared/DebugLog.h"
#include "Zerade/Zip/ZipStructs/CentralDirectoryFileHeader.h"
#include "Zerade/Zip/ZipStructs/EndOfCentralDirectoryRecord.h"
#include "Zerade/Zip/ZipStructs/LocalFileHeader.h"
#include "Zerade/Zip/ZipStructs/Zip64EndOfCentralDirectoryLocator.h"
#include "Zerade/Zip/ZipStructs/Zip64EndOfCentralDirectoryRecord.h"
#include "Zerade/Zip/ZipStructs/Zip64ExtendedInformationExtraField.h"

using namespace zerade;
using zeradetest::bytesOf;
using zeradetest::named;
using zeradetest::put16;
using zeradetest::put32;
using zeradetest::put64;
using zeradetest::thrownBy;

namespace {

// Wraps the bytes as a one-segment split set, the form every reader here takes.
SplitData over(const Bytes& bytes) { return SplitData({FileWrapper::fromBytes(bytes)}); }

// Writes an end record with disk numbers 0, entry counts 3, directory size 0x1234 and offset
// 0x5678. The comment length field is given apart from the comment bytes so a test can make them
// disagree.
Bytes endRecord(std::uint16_t commentLength, const Bytes& comment) {
    Bytes out;
    put32(out, EndOfCentralDirectoryRecord::signature);
    put16(out, 0), put16(out, 0), put16(out, 3), put16(out, 3);
    put32(out, 0x1234), put32(out, 0x5678);
    put16(out, commentLength);
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

// Writes a Zip64 end record whose length field is chosen by the test. The fixed fields after the
// length take 44 bytes, and `sector` is appended as the extensible data.
Bytes zip64EndRecord(std::uint64_t length, const Bytes& sector) {
    Bytes out;
    put32(out, Zip64EndOfCentralDirectoryRecord::signature);
    put64(out, length);
    put16(out, 0x031E), put16(out, 45);
    put32(out, 0), put32(out, 0);
    put64(out, 1), put64(out, 1), put64(out, 46), put64(out, 0);
    out.insert(out.end(), sector.begin(), sector.end());
    return out;
}

// A central directory header with the given name, extra field and comment sizes.
Bytes centralHeader(std::uint16_t method, const Bytes& extra, std::size_t nameLength = 1, std::size_t commentLength = 0) {
    zeradetest::ZipBuilder b;
    zeradetest::MemberSpec m;
    m.name = std::string(nameLength, 'n');
    m.method = method;
    m.centralExtra = extra;
    m.comment = Bytes(commentLength, 'c');
    b.add(m);
    const Bytes archive = b.build();
    // The member has no data and no local extra field, so its local header is exactly 30 bytes
    // plus the name. Dropping those and the 22-byte end record (no archive comment) leaves the
    // central header alone.
    const std::size_t start = 30 + nameLength;
    return Bytes(archive.begin() + static_cast<long>(start), archive.end() - 22);
}

// Redirects the debug log into `lines` for its lifetime, each line formatted as
// subsystem/category: message.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        setDebugLogSink([this](const std::string& subsystem, const std::string& category, const std::string& message) {
            lines.push_back(subsystem + "/" + category + ": " + message);
        });
    }
    // Removes the sink on exit, since the lambda points into this object and later logging would
    // otherwise reach a destroyed vector.
    ~LogCapture() { setDebugLogSink(nullptr); }
};

}  // namespace

TEST(EndOfCentralDirectoryRecord, FindsRecordWithinTheSearchWindow) {
    // With no comment, the record fills the data and is found at offset 0.
    auto bare = over(endRecord(0, {}));
    EXPECT_EQ(EndOfCentralDirectoryRecord::find(bare), 0);
    const auto record = EndOfCentralDirectoryRecord::peekOnLastDisk(bare, 0);
    EXPECT_EQ(record.totalEntries(), 3);
    EXPECT_EQ(record.centralDirectoryOffset(), 0x5678u);
    EXPECT_TRUE(record.fileComment().empty());

    // Ten leading bytes plus the longest comment put the signature 22 + 65535 bytes before the
    // end, the farthest the search reaches.
    Bytes longest(10, 0x00);
    const Bytes withMaxComment = endRecord(65535, Bytes(65535, 'x'));
    longest.insert(longest.end(), withMaxComment.begin(), withMaxComment.end());
    auto maxComment = over(longest);
    EXPECT_EQ(EndOfCentralDirectoryRecord::find(maxComment), 10);
    EXPECT_EQ(EndOfCentralDirectoryRecord::peekOnLastDisk(maxComment, 10).fileComment().size(), 65535u);

    // One byte more of comment puts the signature outside the window.
    Bytes tooFar(endRecord(0, {}));
    // The padding grows the data, not the comment length field, so the record itself stays well
    // formed.
    tooFar.resize(tooFar.size() + 65536, 'y');
    const std::string missing = named<ZipError>(ZipError::endOfCentralDirectoryRecordMissing);
    // The other cases are too short to hold a record, empty, or large but without any signature.
    for (const Bytes& bytes : {tooFar, Bytes(21, 0), Bytes(), Bytes(30000, 0)}) {
        auto data = over(bytes);
        EXPECT_EQ(thrownBy([&] { EndOfCentralDirectoryRecord::find(data); }), missing) << bytes.size();
    }
}

TEST(EndOfCentralDirectoryRecord, RecordMustEndAtTheEndOfItsSegment) {
    struct Case {
        Bytes bytes;
        std::string expected;
    };
    // peekOnLastDisk requires the record plus its comment to reach exactly the end of the data.
    // One byte past it gives unexpectedBytes, and a comment length beyond the data gives
    // incomplete.
    Bytes extraByte = endRecord(2, bytesOf("hi"));
    extraByte.push_back(0);
    Bytes wrongSignature = endRecord(0, {});
    wrongSignature[3] = 0x07;
    for (const auto& c : std::vector<Case>{{extraByte, named<ZipError>(ZipError::unexpectedBytes)},
                                           {endRecord(9, bytesOf("hi")), named<ZipError>(ZipError::incomplete)},
                                           {endRecord(0, {}) /* reads */, "no error"},
                                           {wrongSignature, named<ZipError>(ZipError::unexpectedSignature)}}) {
        auto data = over(c.bytes);
        EXPECT_EQ(thrownBy([&] { EndOfCentralDirectoryRecord::peekOnLastDisk(data, 0); }), c.expected);
    }
    // readOnLastDisk, unlike peek, advances the offset past the record: 22 fixed bytes plus the
    // 2-byte comment give 24.
    std::int64_t offset = 0;
    auto data = over(endRecord(2, bytesOf("hi")));
    EXPECT_EQ(EndOfCentralDirectoryRecord::readOnLastDisk(data, offset).fileComment(), bytesOf("hi"));
    EXPECT_EQ(offset, 24);
}

TEST(EndOfCentralDirectoryRecord, SignatureInsideTheCommentIsFoundFirst) {
    // Bytes 2 to 5 of the comment are the end record signature in little-endian order, so a false
    // candidate sits at 22 + 2 = 24.
    Bytes comment{'a', 'b', 0x50, 0x4B, 0x05, 0x06};
    comment.resize(36, 'c');
    auto data = over(endRecord(36, comment));
    // The search runs from the end backwards and returns the first match it meets, the one in the
    // comment. A limit of 23 excludes that match and leaves the real record at 0.
    EXPECT_EQ(EndOfCentralDirectoryRecord::find(data), 24);
    EXPECT_EQ(EndOfCentralDirectoryRecord::find(data, 23), 0);
}

TEST(Zip64EndOfCentralDirectoryRecords, LocatorAndRecordFields) {
    Bytes locatorBytes;
    put32(locatorBytes, Zip64EndOfCentralDirectoryLocator::signature);
    // Locator fields are disk 2, a relative offset above 32 bits to check the 64-bit read, and 3
    // disks.
    put32(locatorBytes, 2), put64(locatorBytes, 0x100000000ull), put32(locatorBytes, 3);
    auto data = over(locatorBytes);
    const auto locator = Zip64EndOfCentralDirectoryLocator::peekOnLastDisk(data, 0);
    EXPECT_EQ(locator.zip64EndRecordStartDiskNumber(), 2u);
    EXPECT_EQ(locator.zip64EndRecordRelativeOffset(), 0x100000000ull);
    EXPECT_EQ(locator.totalNumberOfDisks(), 3u);

    struct Case {
        std::uint64_t length;
        Bytes sector;
        std::string expected;
        std::size_t items;
    };
    const std::string invalid = named<ZipError>(ZipError::invalidExtraField);
    // The length counts bytes after the 12-byte signature and length field, and 44 of them are
    // fixed; the rest is read as items. 1 or 3 spare bytes cannot hold an item header. Less than
    // 44, or a length that overflows a signed offset, is rejected. An unknown item ID (0x0017) is
    // skipped, so no item is kept. A length beyond the data is incomplete.
    for (const auto& c : std::vector<Case>{
             {44, {}, "no error", 0},
             {45, {0}, invalid, 0},
             {47, {0, 0, 0}, invalid, 0},
             {43, {}, invalid, 0},
             {0x8000000000000000ull, {}, invalid, 0},
             {44 + 12, zeradetest::zip64Item({7}), "no error", 1},
             {44 + 16, zeradetest::extraItem(0x0017, Bytes(12, 1)), "no error", 0},
             {44 + 100, {}, named<ZipError>(ZipError::incomplete), 0},
         }) {
        SCOPED_TRACE(c.length);
        auto record = over(zip64EndRecord(c.length, c.sector));
        Position position{0, 0};
        std::size_t items = 0;
        EXPECT_EQ(thrownBy([&] { items = Zip64EndOfCentralDirectoryRecord::read(record, position).extensibleData().size(); }),
                  c.expected);
        EXPECT_EQ(items, c.items);
        if (c.expected == "no error") {
            // On success the reader stands right after the record, 12 + length bytes from its
            // start.
            EXPECT_EQ(position.offset, static_cast<std::int64_t>(12 + c.length));
        }
    }
}

TEST(Zip64ExtendedInformation, ValuesPresentBySizeAlone) {
    struct Case {
        std::uint16_t size;
        int present;  // how many of the four values, in fixed order
    };
    // Presence depends only on the item size, in the order uncompressed, compressed, local header
    // offset, disk. Each 64-bit value takes 8 bytes and the disk 4, so 12 holds one value and 4
    // unused bytes, and 28 holds all four.
    for (const auto& c : std::vector<Case>{{0, 0}, {8, 1}, {12, 1}, {16, 2}, {24, 3}, {28, 4}}) {
        SCOPED_TRACE(c.size);
        Bytes values;
        put64(values, 1), put64(values, 2), put64(values, 3), put32(values, 9);
        Bytes bytes;
        put16(bytes, 0x0001), put16(bytes, c.size);
        bytes.insert(bytes.end(), values.begin(), values.begin() + c.size);
        bytes.push_back(0xEE);  // what follows the item
        auto data = over(bytes);
        Position position{0, 0};
        const auto item = Zip64ExtendedInformationExtraField::read(data, position);
        EXPECT_EQ(item.length(), c.size);
        // The reader consumes the 4-byte item header plus the whole declared size, even bytes it
        // does not assign to a value, so the marker after the item is read next.
        EXPECT_EQ(position.offset, 4 + c.size);
        EXPECT_EQ(item.uncompressedSize().has_value(), c.present >= 1);
        EXPECT_EQ(item.compressedSize().has_value(), c.present >= 2);
        EXPECT_EQ(item.localHeaderOffset().has_value(), c.present >= 3);
        EXPECT_EQ(item.diskStartNumber().has_value(), c.present >= 4);
        EXPECT_EQ(item.uncompressedSize().value_or(0), c.present >= 1 ? 1u : 0u);
        EXPECT_EQ(item.localHeaderOffset().value_or(0), c.present >= 3 ? 3u : 0u);
        EXPECT_EQ(item.diskStartNumber().value_or(0), c.present >= 4 ? 9u : 0u);
        EXPECT_EQ(data.readLittleInteger<std::uint8_t>(position), 0xEE);
    }
    // Size 32 is beyond the 28 bytes all four values take, so it is rejected as invalidExtraField.
    Bytes tooLong;
    put16(tooLong, 0x0001), put16(tooLong, 32);
    tooLong.resize(36);
    auto data = over(tooLong);
    EXPECT_EQ(thrownBy([&] { readAt<Zip64ExtendedInformationExtraField>(data, Position{}); }),
              named<ZipError>(ZipError::invalidExtraField));
    // This reader refuses a header ID other than 0x0001 with unexpectedBytes.
    Bytes otherID = zeradetest::extraItem(0x0002, Bytes(8, 0));
    auto other = over(otherID);
    EXPECT_EQ(thrownBy([&] { readAt<Zip64ExtendedInformationExtraField>(other, Position{}); }),
              named<ZipError>(ZipError::unexpectedBytes));
}

TEST(ExtensibleData, SplitsItemsSkipsUnknownOnesAndChecksBounds) {
    LogCapture log;
    // An unknown item of 9 data bytes, then two Zip64 items of 8 and 16 data bytes.
    Bytes area = zeradetest::extraItem(0x5455, Bytes(9, 0));
    const Bytes first = zeradetest::zip64Item({1});
    const Bytes second = zeradetest::zip64Item({2, 3});
    area.insert(area.end(), first.begin(), first.end());
    area.insert(area.end(), second.begin(), second.end());
    auto data = over(area);
    Position position{0, 0};
    const auto items = readExtensibleData(data, position, static_cast<std::int64_t>(area.size()));
    // The unknown item is logged and dropped, so only the two Zip64 items remain. length() is the
    // data size without the 4-byte header.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->length(), 16);
    EXPECT_EQ(position.offset, static_cast<std::int64_t>(area.size()));
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "Vudur/ReadZIP: Unknown extensible data field with header ID 0x5455 and size of 9 bytes"});

    const std::string invalid = named<ZipError>(ZipError::invalidExtraField);
    struct Case {
        std::int64_t length;
        std::string expected;
    };
    // A length of 0 reads nothing. 2 is shorter than an item header, -1 is negative, and 12 ends
    // inside the first item, which takes 4 + 9 = 13 bytes.
    for (const auto& c : std::vector<Case>{{0, "no error"}, {2, invalid}, {-1, invalid}, {12, invalid}}) {
        SCOPED_TRACE(c.length);
        Position p{0, 0};
        EXPECT_EQ(thrownBy([&] { readExtensibleData(data, p, c.length); }), c.expected);
    }
}

TEST(CentralDirectoryFileHeader, ReadsFieldsAndRejectsBadHeaders) {
    // The header has a 3-byte name, one 12-byte Zip64 item, a 2-byte comment and method 8.
    auto data = over(centralHeader(8, zeradetest::zip64Item({5}), 3, 2));
    Position position{0, 0};
    const auto header = CentralDirectoryFileHeader::read(data, position);
    EXPECT_EQ(header.filename(), bytesOf("nnn"));
    EXPECT_EQ(header.fileComment(), bytesOf("cc"));
    EXPECT_EQ(header.extraField().size(), 1u);
    EXPECT_EQ(header.compressionMethod(), CompressionMethod::deflated);
    // The length is the 46 fixed bytes plus the three variable fields: 46 + 3 + 12 + 2 = 63.
    EXPECT_EQ(header.length(), 46 + 3 + 12 + 2);
    EXPECT_EQ(position.offset, header.length());

    Bytes methodSeven = centralHeader(7, {});
    auto seven = over(methodSeven);
    // The error must also carry the rejected method number, so it is caught directly instead of
    // through thrownBy.
    try {
        readAt<CentralDirectoryFileHeader>(seven, Position{});
        FAIL() << "method 7 was accepted";
    } catch (const ZipError& error) {
        EXPECT_EQ(error.errorCase(), ZipError::unknownCompressionMethod);
        EXPECT_EQ(error.method(), 7);
    }
    // Cutting the last comment byte leaves the declared comment length unmet.
    Bytes truncated = centralHeader(0, {}, 1, 5);
    truncated.resize(truncated.size() - 1);
    auto cut = over(truncated);
    EXPECT_EQ(thrownBy([&] { readAt<CentralDirectoryFileHeader>(cut, Position{}); }), named<ZipError>(ZipError::incomplete));
    // Two bytes of extra field are too few for a 4-byte item header.
    auto twoByteExtra = over(centralHeader(0, Bytes{1, 0}));
    EXPECT_EQ(thrownBy([&] { readAt<CentralDirectoryFileHeader>(twoByteExtra, Position{}); }),
              named<ZipError>(ZipError::invalidExtraField));
}

TEST(CentralDirectoryFileHeader, OverlongHeaderIsLoggedAndStillRead) {
    for (const std::size_t total : {65535u, 65536u}) {
        LogCapture log;
        // A name of 65535 - 46 bytes makes a header of exactly 65535 bytes. One comment byte more
        // gives 65536, which is still read but logged.
        auto data = over(centralHeader(0, {}, 65535 - 46, total - 65535));
        EXPECT_EQ(readAt<CentralDirectoryFileHeader>(data, Position{}).length(), static_cast<std::int64_t>(total));
        if (total == 65535) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(log.lines, std::vector<std::string>{
                                     "Vudur/ReadZIP: File header in central directory is 65536 bytes long and exceeds "
                                     "recommended max. size of 65535 bytes."});
        }
    }
}

TEST(LocalFileHeader, KeepsExtraFieldRawAndRejectsUnknownMethods) {
    zeradetest::ZipBuilder b;
    zeradetest::MemberSpec m;
    m.name = "a";
    m.plain = bytesOf("xyz");
    m.localExtra = zeradetest::zip64Item({3, 3});
    b.add(m);
    auto data = over(b.build());
    Position position{0, 0};
    // The local extra field is kept as its raw bytes instead of being split into items, and the
    // reader stops where the member data starts.
    const auto header = LocalFileHeader::read(data, position);
    EXPECT_EQ(header.extraField(), zeradetest::zip64Item({3, 3}));
    EXPECT_EQ(data.subdata(position, 3), bytesOf("xyz"));

    // Only the local header gets method 99, which has no named method; the central header stays
    // valid.
    b.members[0].localMethod = 99;
    auto bad = over(b.build());
    EXPECT_EQ(thrownBy([&] { readAt<LocalFileHeader>(bad, Position{}); }),
              named<ZipError>(ZipError::unknownCompressionMethod));
}
