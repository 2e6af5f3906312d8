/*
 * Tests GzipHeader, an incremental parser for a gzip member header. header() builds the header
 * bytes and feed() hands them over in pieces of several sizes. A parse must give the same fields
 * and the same per-call consumption whether the bytes come at once, singly or in other cuts. A bad
 * signature, method, system code or header CRC must throw the matching GzipError however the input
 * is split. GzipFooter's fixed eight-byte little-endian layout is checked last.
 */
#include <gtest/gtest.h>

#include "tests/zerade/ErrorNames.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Gzip/GzipError.h"
#include "Zerade/Gzip/GzipFooter.h"
#include "Zerade/Gzip/GzipHeader.h"
#include "Zerade/Shared/CRC.h"

using namespace zerade;
using zeradetest::named;
using zeradetest::put16;
using zeradetest::put32;
using zeradetest::thrownBy;

namespace {

// Describes one header to build; header() sets the flag bit of each optional field that has a
// value, so flags needs only any further bits a test wants.
struct HeaderSpec {
    std::uint8_t method = 8;
    std::uint8_t flags = 0;
    std::uint32_t mtime = 0;
    std::uint8_t os = 3;
    std::optional<Bytes> extra;
    std::optional<Bytes> name;
    std::optional<Bytes> comment;
    bool headerCrc = false;
    int crcAdjust = 0;  // added to the stored header CRC
};

// Lays out the signature, method, flags, four-byte mtime, extra-flags byte and system code, then
// the optional extra field with its 16-bit length, the zero-terminated name and comment, and last
// the 16-bit CRC over everything before it.
Bytes header(const HeaderSpec& s) {
    Bytes out{0x1F, 0x8B, s.method};
    std::uint8_t flags = s.flags;
    if (s.extra) flags |= 0x04;
    if (s.name) flags |= 0x08;
    if (s.comment) flags |= 0x10;
    if (s.headerCrc) flags |= 0x02;
    out.push_back(flags);
    put32(out, s.mtime);
    out.push_back(2);
    out.push_back(s.os);
    if (s.extra) {
        put16(out, static_cast<std::uint16_t>(s.extra->size()));
        out.insert(out.end(), s.extra->begin(), s.extra->end());
    }
    // Name comes before comment, the order of the gzip header, and each ends with a zero byte.
    for (const auto* text : {&s.name, &s.comment}) {
        if (*text) {
            out.insert(out.end(), (*text)->begin(), (*text)->end());
            out.push_back(0);
        }
    }
    if (s.headerCrc) {
        CRC<std::uint32_t> crc;
        crc.add(out.data(), out.size());
        // crc16 is the low 16 bits of the CRC-32 of the bytes so far; crcAdjust shifts it and the
        // cast wraps, so 0xFFFF plus 1 stores 0.
        put16(out, static_cast<std::uint16_t>(crc.crc16() + s.crcAdjust));
    }
    return out;
}

// Feeds `bytes` in pieces of `piece` bytes until the header completes; returns what each call reported.
std::vector<std::int64_t> feed(GzipHeader& h, const Bytes& bytes, std::size_t piece) {
    std::vector<std::int64_t> consumed;
    // Stops once isComplete is true, so bytes after the header are never offered; the last piece
    // is shorter when the size is not a multiple of piece.
    for (std::size_t at = 0; at < bytes.size() && !h.isComplete(); at += piece) {
        const auto n = static_cast<std::int64_t>(std::min(piece, bytes.size() - at));
        consumed.push_back(h.read(bytes.data() + at, n));
    }
    return consumed;
}

}  // namespace

TEST(GzipHeader, SameFieldsWhateverTheCut) {
    HeaderSpec spec;
    spec.flags = 0xE1;  // text flag plus the three unnamed bits
    spec.mtime = 1700000000;
    spec.extra = Bytes{'A', 'B', 2, 0, 7, 8};
    spec.name = Bytes{'n', 0xE9, 0xFF};
    spec.comment = Bytes{'c', 'o', 'm'};
    spec.headerCrc = true;
    const Bytes bytes = header(spec);
    // This header is 10 + 8 (extra) + 4 (name) + 4 (comment) + 2 (CRC) = 28 bytes, so the cuts are
    // 28, 1, 3 and 27, the last leaving one byte for a second call.
    for (std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{3}, bytes.size() - 1}) {
        SCOPED_TRACE(piece);
        GzipHeader h;
        const auto consumed = feed(h, bytes, piece);
        ASSERT_TRUE(h.isComplete());
        // Every call but the last must take its whole piece, and the last takes the remainder: in
        // threes, nine calls report 3 and the tenth 28 - 9 * 3 = 1.
        for (std::size_t i = 0; i + 1 < consumed.size(); ++i) EXPECT_EQ(consumed[i], static_cast<std::int64_t>(piece));
        EXPECT_EQ(consumed.back(), static_cast<std::int64_t>(bytes.size() - (consumed.size() - 1) * piece));
        EXPECT_TRUE(h.isHederChecksumValid());
        // 0xE1 plus the bits header() adds for extra, name, comment and CRC (0x04 | 0x08 | 0x10 |
        // 0x02 = 0x1E) gives 0xFF.
        EXPECT_EQ(h.flags->rawValue(), 0xFF);
        EXPECT_EQ(h.extraFieldsLength, std::optional<std::uint16_t>(6));
        EXPECT_EQ(h.extraFields, std::optional<Bytes>(*spec.extra));
        // Each stored byte above 0x7F comes back as two UTF-8 bytes, so the name bytes 0xE9 and
        // 0xFF are taken as Latin-1 characters.
        EXPECT_EQ(h.originalFileName, std::optional<std::string>("n\xC3\xA9\xC3\xBF"));
        // The default spec's system byte of 3.
        EXPECT_EQ(h.operatingSystem, GzipOperatingSystem::unix);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(h.lastModificationTime->time_since_epoch()).count(),
                  1700000000);
    }
}

TEST(GzipHeader, MinimalHeaderAndOptionalFieldsAbsent) {
    // The default spec gives only the 10 fixed bytes; the two bytes appended after them show that
    // read stops at the header's end.
    Bytes bytes = header(HeaderSpec{});
    bytes.insert(bytes.end(), {0xAA, 0xBB});
    GzipHeader h;
    // read reports 10, leaving 0xAA 0xBB unconsumed.
    EXPECT_EQ(h.read(bytes.data(), static_cast<std::int64_t>(bytes.size())), 10);
    EXPECT_TRUE(h.isComplete());
    // An mtime of 0 still yields a time point, at the epoch.
    EXPECT_EQ(h.lastModificationTime->time_since_epoch().count(), 0);
    EXPECT_FALSE(h.extraFieldsLength.has_value());
    EXPECT_FALSE(h.extraFields.has_value());
    EXPECT_FALSE(h.originalFileName.has_value());
    EXPECT_FALSE(h.headerChecksum.has_value());
    // With no header CRC stored, the check counts as valid.
    EXPECT_TRUE(h.isHederChecksumValid());

    // Fields present but empty must come back as empty values, not as absent ones, and a system
    // byte of 255 maps to unknown.
    HeaderSpec emptyFields;
    emptyFields.extra = Bytes{};
    emptyFields.name = Bytes{};
    emptyFields.os = 255;
    GzipHeader e;
    const Bytes empties = header(emptyFields);
    e.read(empties.data(), static_cast<std::int64_t>(empties.size()));
    EXPECT_EQ(e.extraFields, std::optional<Bytes>(Bytes{}));
    EXPECT_EQ(e.originalFileName, std::optional<std::string>(""));
    EXPECT_EQ(e.operatingSystem, GzipOperatingSystem::unknown);
}

TEST(GzipHeader, RejectsBadFieldsWhereverTheCutFalls) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
    };
    HeaderSpec badCrc;
    badCrc.name = Bytes{'x'};
    badCrc.headerCrc = true;
    badCrc.crcAdjust = 1;
    HeaderSpec method0;
    method0.method = 0;
    HeaderSpec os14;
    os14.os = 14;
    // The signature case changes only the second signature byte; the other cases alter one
    // header() field, and badCrc stores the true CRC plus one.
    const std::vector<Case> cases{
        {"signature", Bytes{0x1F, 0x8C, 8, 0, 0, 0, 0, 0, 0, 3}, named<GzipError>(GzipError::wrongSignature)},
        {"method", header(method0), named<GzipError>(GzipError::invalidCompressionMethod)},
        {"operating system", header(os14), named<GzipError>(GzipError::invalidOperatingSystem)},
        {"header checksum", header(badCrc), named<GzipError>(GzipError::invalidHeaderChecksum)},
    };
    for (const auto& c : cases) {
        // Cuts are whole, single bytes and all but the last byte, so each failure is hit both in
        // one read and across calls.
        for (std::size_t piece : {c.bytes.size(), std::size_t{1}, c.bytes.size() - 1}) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
            GzipHeader h;
            EXPECT_EQ(thrownBy([&] { feed(h, c.bytes, piece); }), c.expected);
            // A header that failed never counts as complete.
            EXPECT_FALSE(h.isComplete());
        }
    }
    // After a header CRC failure the parsed checksum stays set while isHederChecksumValid reports
    // false.
    GzipHeader h;
    const Bytes bad = header(badCrc);
    EXPECT_EQ(thrownBy([&] { feed(h, bad, bad.size()); }), named<GzipError>(GzipError::invalidHeaderChecksum));
    EXPECT_FALSE(h.isHederChecksumValid());
    EXPECT_TRUE(h.headerChecksum.has_value());
}

TEST(GzipFooter, ExactlyEightLittleEndianBytes) {
    // Nine bytes, one more than a footer, so only the count argument decides how many are read.
    const Bytes bytes{0x26, 0x39, 0xF4, 0xCB, 0x09, 0x00, 0x00, 0x01, 0xFF};
    const GzipFooter footer(bytes.data(), 8);
    // Both fields read little-endian: 26 39 F4 CB gives 0xCBF43926, and 09 00 00 01 gives
    // 0x01000009.
    EXPECT_EQ(footer.checksum(), 0xCBF43926u);
    EXPECT_EQ(footer.uncompressedDataSize(), 0x01000009u);
    // Any count other than 8, whether short, long or zero, throws invalidFooter.
    for (std::int64_t count : {7, 9, 0}) {
        EXPECT_EQ(thrownBy([&] { GzipFooter(bytes.data(), count); }), named<GzipError>(GzipError::invalidFooter)) << count;
    }
}
