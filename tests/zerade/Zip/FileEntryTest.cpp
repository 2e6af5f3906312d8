/*
 * Tests how FileEntry reads central directory headers and extracts member data. Each case
 * describes a member with a MemberSpec and lets ZipBuilder write a whole archive. build then
 * locates the end record and reads the first central directory header. FileEntry is made from that
 * header and asked for its fields, or asked to extract from a SplitData over the same segments.
 * Covered here are zip64 placeholder resolution, name and comment decoding, the packed time,
 * extraction despite misleading local sizes, segment crossings, and the error for each kind of
 * damaged member, with extraction repeated for each available inflater backend.
 */
#include <gtest/gtest.h>

#include "tests/zerade/ErrorNames.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Shared/CompressionError.h"
#include "Zerade/Zip/FileEntry.h"
#include "Zerade/Zip/VudurError.h"
#include "Zerade/Zip/ZipError.h"
#include "Zerade/Zip/ZipStructs/EndOfCentralDirectoryRecord.h"

using namespace zerade;
using zeradetest::bytesOf;
using zeradetest::MemberSpec;
using zeradetest::named;
using zeradetest::thrownBy;
using zeradetest::ZipBuilder;
using zeradetest::zip64Item;

namespace {

// The 32-bit maximum, written into size and offset fields so that FileEntry takes the value from a
// zip64 extra item instead.
constexpr std::uint32_t kMax = 0xFFFFFFFFu;

// The archive's segments and the first central directory header in it.
struct Built {
    std::vector<FileWrapperPtr> segments;
    CentralDirectoryFileHeader header;
};

// Finds the end record on the last disk, then reads the central directory header at the start disk
// and offset that record names. Only the first header is returned, so tests with several members
// read further on their own.
Built build(const ZipBuilder& builder) {
    auto segments = builder.wrappers();
    SplitData data(segments);
    const auto end = EndOfCentralDirectoryRecord::peekOnLastDisk(data, EndOfCentralDirectoryRecord::find(data));
    Position position{end.centralDirectoryStartDiskNumber(), end.centralDirectoryOffset()};
    return Built{segments, CentralDirectoryFileHeader::read(data, position)};
}

Built single(const MemberSpec& member) {
    ZipBuilder b;
    b.add(member);
    return build(b);
}

MemberSpec member(const std::string& text, bool deflate) {
    MemberSpec m;
    m.name = "m.txt";
    m.plain = bytesOf(text);
    m.deflate = deflate;
    return m;
}

// Returns the name of the thrown error, or the helper's no-error text, so cases can compare it
// with named<...> strings.
std::string extractError(const Built& built, Inflater::Backend backend) {
    SplitData data(built.segments);
    Bytes bytes;
    return thrownBy([&] { FileEntry(built.header).extract(data, bytes, backend); });
}

}  // namespace

TEST(FileEntry, Zip64PlaceholdersTakeTheirValuesFromTheLastZip64Item) {
    struct Case {
        const char* what;
        std::uint32_t compressed, uncompressed, offset;
        std::uint16_t disk;
        Bytes extra;
        std::string expected;
        std::int64_t compressedSize, uncompressedSize;
    };
    const std::string missing = named<ZipError>(ZipError::missingZip64ExtendedInformation);
    // Two zip64 items back to back, to check that the later item's values replace the earlier
    // item's.
    Bytes twoItems = zip64Item({111, 222});
    const Bytes second = zip64Item({333, 444});
    twoItems.insert(twoItems.end(), second.begin(), second.end());
    // With only the compressed size at the maximum, the full-size item {5000, 77} still gives
    // compressed 77 and leaves uncompressed at 1000, so the second value belongs to the compressed
    // size. With both sizes at the maximum, 5000 becomes the uncompressed size. With two items,
    // 333 and 444 win over 111 and 222. A maximal offset with no item, with an item of only two
    // values, or with only an item of another kind is missingZip64ExtendedInformation.
    for (const auto& c : std::vector<Case>{
             {"compressed from a full-size item", kMax, 1000, 0, 0, zip64Item({5000, 77}), "no error", 77, 1000},
             {"both sizes", kMax, kMax, 0, 0, zip64Item({5000, 77}), "no error", 77, 5000},
             {"second item counts", kMax, kMax, 0, 0, twoItems, "no error", 444, 333},
             {"no item", 10, 10, kMax, 0, {}, missing, 0, 0},
             {"item without the offset", 10, 10, kMax, 0, zip64Item({10, 10}), missing, 0, 0},
             {"unknown items only", kMax, 10, 0, 0, zeradetest::extraItem(0x5455, Bytes(5, 0)), missing, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        MemberSpec m = member("0123456789", false);
        m.compressedSize = c.compressed;
        m.uncompressedSize = c.uncompressed;
        // The offset becomes the placeholder only when the case asks for it; otherwise the
        // builder's own offset stays.
        if (c.offset == kMax) m.localHeaderOffset = kMax;
        m.centralExtra = c.extra;
        const Built built = single(m);
        std::int64_t compressedSize = 0, uncompressedSize = 0;
        // The sizes stay 0 when construction throws, which is what the error cases expect.
        EXPECT_EQ(thrownBy([&] {
                      FileEntry entry(built.header);
                      compressedSize = entry.compressedSize();
                      uncompressedSize = entry.uncompressedSize();
                  }),
                  c.expected);
        EXPECT_EQ(compressedSize, c.compressedSize);
        EXPECT_EQ(uncompressedSize, c.uncompressedSize);
    }
}

// An item that holds exactly the values of the fields at their maximum is laid out in the format's
// order, as archives over 4 GiB write it (for example only the local header offset, in 8 bytes).
TEST(FileEntry, PackedZip64ItemsFillOnlyThePlaceholderFields) {
    ZipBuilder b;
    b.add(member("first member", false));
    MemberSpec m = member("offset only", false);
    m.localHeaderOffset = kMax;
    // Length of the first member's local record: a 30-byte local header, the 5-byte name m.txt and
    // the 12 stored bytes of "first member". This is the offset that the second member's item
    // supplies.
    const auto firstLength = static_cast<std::uint64_t>(30 + 5 + 12);
    m.centralExtra = zip64Item({firstLength});
    b.add(m);
    MemberSpec d = member("disk and offset", false);
    d.localHeaderOffset = kMax;
    d.diskNumberStart = 0xFFFF;
    // The third member starts after the second member's record of 30 + 5 + 11 bytes. Its item
    // carries that offset, and the second argument supplies the disk value.
    d.centralExtra = zip64Item({firstLength + 30 + 5 + 11}, 0u);
    b.add(d);
    auto segments = b.wrappers();
    SplitData data(segments);
    // The central directory begins after all three local records, the third holding the 15 bytes
    // of "disk and offset". Each read advances position to the next header, so the first read here
    // skips the first member.
    Position position{0, static_cast<std::int64_t>(firstLength + 30 + 5 + 11 + 30 + 5 + 15)};
    CentralDirectoryFileHeader::read(data, position);
    EXPECT_EQ(FileEntry(CentralDirectoryFileHeader::read(data, position)).extract(data), bytesOf("offset only"));
    EXPECT_EQ(FileEntry(CentralDirectoryFileHeader::read(data, position)).extract(data), bytesOf("disk and offset"));
}

TEST(FileEntry, NameCommentAndTimeFromTheHeader) {
    MemberSpec m = member("x", false);
    // The 0xFF byte makes the name invalid UTF-8, which filename() reports as an empty string.
    m.rawName = Bytes{'b', 0xFF, 'd'};
    // Sets flag bits 1 and 2, which the two compression option accessors report.
    m.flags = 0x0006;
    // The packed date and a zero time must give the expected count of seconds since the epoch.
    m.date = 0x0021;
    m.time = 0x0000;
    FileEntry invalidName(single(m).header);
    EXPECT_EQ(invalidName.filename(), "");
    EXPECT_FALSE(invalidName.comment().has_value());
    EXPECT_TRUE(invalidName.compressionOption1());
    EXPECT_TRUE(invalidName.compressionOption2());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(invalidName.lastModification().time_since_epoch()).count(),
              315532800);

    MemberSpec named = member("x", false);
    // A valid UTF-8 name and comment come back unchanged as text.
    named.name = "caf\xC3\xA9.txt";
    named.comment = bytesOf("note");
    FileEntry entry(single(named).header);
    EXPECT_EQ(entry.filename(), "caf\xC3\xA9.txt");
    EXPECT_EQ(entry.comment(), std::optional<std::string>("note"));
    EXPECT_EQ(entry.checksum(), zeradetest::crc32Of(bytesOf("x")));
}

TEST(FileEntry, ExtractsStoredAndDeflatedMembersWhateverTheLocalSizes) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i % 97) + "\n";
    for (const bool deflate : {false, true}) {
        SCOPED_TRACE(deflate);
        MemberSpec m = member(big, deflate);
        // Flag 0x0008 and zeroed local sizes leave only the central directory's sizes and the
        // given CRC to steer extraction, for stored and deflated data alike.
        m.flags = 0x0008;
        m.localCompressedSize = 0;
        m.localUncompressedSize = 0;
        m.crc = zeradetest::crc32Of(bytesOf(big));
        const Built built = single(m);
        SplitData data(built.segments);
        EXPECT_EQ(FileEntry(built.header).extract(data), bytesOf(big));
    }
    // A deflated empty member extracts to no bytes.
    const Built empty = single(member("", true));
    SplitData data(empty.segments);
    EXPECT_TRUE(FileEntry(empty.header).extract(data).empty());
}

TEST(FileEntry, DamagedOrMislabelledDataIsAnError) {
    struct Case {
        const char* what;
        MemberSpec spec;
        std::string expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, MemberSpec m, std::string expected) { cases.push_back({what, m, expected}); };
    // "payload" is 7 bytes long. Declared sizes of 3 and 9 make the decoded stream longer and
    // shorter than declared, and a stored member declaring 8 uncompressed bytes disagrees with its
    // 7 stored ones.
    MemberSpec wrongCrc = member("payload", true);
    wrongCrc.crc = 1234;
    add("wrong CRC", wrongCrc, named<ZipError>(ZipError::checksumMismatch));
    MemberSpec longer = member("payload", true);
    longer.uncompressedSize = 3;
    add("stream longer than declared", longer, named<ZipError>(ZipError::sizeMismatch));
    MemberSpec shorter = member("payload", true);
    shorter.uncompressedSize = 9;
    add("stream shorter than declared", shorter, named<ZipError>(ZipError::sizeMismatch));
    MemberSpec storedSizes = member("payload", false);
    storedSizes.uncompressedSize = 8;
    add("stored sizes differ", storedSizes, named<ZipError>(ZipError::sizeMismatch));
    MemberSpec garbage = member("payload", true);
    garbage.storedData = Bytes{0xFF, 0xFF, 0xFF, 0xFF};
    add("garbage stream", garbage, named<ZipError>(ZipError::corruptedData));
    MemberSpec truncated = member(std::string(5000, 'q') + "tail", true);
    truncated.storedData = zeradetest::rawDeflate(truncated.plain);
    // Half of a valid stream ends mid-data. At this level that is reported as corruptedData, not
    // as a wait for more input.
    truncated.storedData->resize(truncated.storedData->size() / 2);
    add("truncated stream", truncated, named<ZipError>(ZipError::corruptedData));
    MemberSpec bomb = member("x", true);
    // A one-byte member that declares 0xF0000000 bytes of output is refused as a size mismatch.
    bomb.uncompressedSize = 0xF0000000u;
    add("declared size beyond what deflate can produce", bomb, named<ZipError>(ZipError::sizeMismatch));
    MemberSpec bzip2 = member("payload", false);
    // Method 12, named bzip2 here, is refused as unsupported compression.
    bzip2.method = 12;
    add("bzip2", bzip2, named<VudurError>(VudurError::unsupportedCompression));
    MemberSpec encrypted = member("payload", false);
    // Flag bit 0 alone, and 0x0041 with bit 6 also set, are both reported as
    // unsupportedEncryption.
    encrypted.flags = 0x0001;
    add("encrypted", encrypted, named<VudurError>(VudurError::unsupportedEncryption));
    MemberSpec strong = member("payload", false);
    strong.flags = 0x0041;
    add("strong encryption", strong, named<VudurError>(VudurError::unsupportedEncryption));
    MemberSpec pastEnd = member("payload", false);
    // Declared sizes of 5000 bytes run past the end of the archive, so the read fails with
    // endOfFileReached.
    pastEnd.compressedSize = 5000;
    pastEnd.uncompressedSize = 5000;
    add("data past the end", pastEnd, named<FileError>(FileError::endOfFileReached));
    // Every case runs with each backend, so the errors must not depend on which inflater is used.
    for (const auto backend : Inflater::availableBackends()) {
        SCOPED_TRACE(backend == Inflater::Backend::isal ? "isal" : "zlib");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(extractError(single(c.spec), backend), c.expected);
        }
    }
}

TEST(FileEntry, DeflatedMemberAcrossSegments) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::to_string(i * 7919 % 1000);
    ZipBuilder b;
    b.add(member(text, true));
    // Three sized segments plus the remainder give four disks, so the member's compressed bytes
    // cross segment ends while they are inflated.
    b.segmentSizes = {40, 100, 7};
    const Built built = build(b);
    SplitData data(built.segments);
    EXPECT_EQ(data.numberOfDisks(), 4);
    for (const auto backend : Inflater::availableBackends()) {
        Bytes bytes;
        FileEntry(built.header).extract(data, bytes, backend);
        EXPECT_EQ(bytes, bytesOf(text));
    }
}
