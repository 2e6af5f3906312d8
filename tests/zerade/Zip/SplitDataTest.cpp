/*
 * Tests SplitData, which reads an archive spread over several segments as one byte sequence
 * addressed by a Position of segment and offset. Reads of integers and byte ranges advance the
 * position and continue into the next segment when one ends. canRead answers the same range
 * question without throwing, and skip moves the position with no failure until the next read.
 * Segments are built in memory with counting, whose bytes count up from a start value, so every
 * byte read shows where it came from.
 */
#include <gtest/gtest.h>

#include "tests/zerade/ErrorNames.h"
#include "TempDir.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Zip/SplitData.h"

using zerade::Bytes;
using zerade::FileError;
using zerade::FileWrapper;
using zerade::Position;
using zerade::SplitData;
using zeradetest::named;
using zeradetest::thrownBy;

namespace {

Bytes counting(std::size_t n, std::uint8_t from) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(from + i);
    return b;
}

SplitData segments(std::vector<Bytes> parts) { return SplitData(zeradetest::wrappersOf(parts)); }

}  // namespace

TEST(SplitData, LittleEndianIntegersOfEveryWidthAndSign) {
    auto data = segments({Bytes{0x50, 0x4B, 0x05, 0x06, 0xFF, 0xFF, 0x80}});
    EXPECT_EQ(data.numberOfDisks(), 1);
    // Bytes 50 4B 05 06 read least significant first give 0x06054B50.
    EXPECT_EQ(data.peekLittleInteger<std::uint32_t>(Position{0, 0}), 0x06054B50u);
    // The same two 0xFF bytes read as -1 signed and 65535 unsigned; the single 0x80 byte is -128
    // as int8.
    EXPECT_EQ(data.peekLittleInteger<std::int16_t>(Position{0, 4}), -1);
    EXPECT_EQ(data.peekLittleInteger<std::uint16_t>(Position{0, 4}), 65535);
    EXPECT_EQ(data.peekLittleInteger<std::int8_t>(Position{0, 6}), -128);
    EXPECT_EQ(zerade::byteSwapped<std::uint8_t>(0x12), 0x12);
    // byteSwapped reverses the byte order and leaves a single byte unchanged.
    EXPECT_EQ(zerade::byteSwapped<std::int32_t>(0x01020384), static_cast<std::int32_t>(0x84030201u));

    Position position{0, 0};
    data.readLittleInteger<std::uint32_t>(position);
    EXPECT_EQ(position, (Position{0, 4}));
}

TEST(SplitData, ReadsContinueAcrossSegmentEnds) {
    const Bytes first = counting(10, 0), second = counting(3, 100), third = counting(100, 200);
    auto data = segments({first, second, third});

    // Reading 4 bytes at offset 8 takes 8 and 9 from the first segment and 100 and 101 from the
    // second, giving 0x65640908. The position ends 2 bytes into segment 1.
    Position straddle{0, 8};
    EXPECT_EQ(data.readLittleInteger<std::uint32_t>(straddle), 0x65640908u);
    EXPECT_EQ(straddle, (Position{1, 2}));

    Position position{0, 6};
    // 10 bytes from offset 6 take 4 from segment 0, all 3 of segment 1 and 3 from segment 2,
    // ending at {2, 3}.
    const Bytes bytes = data.subdata(position, 10);
    EXPECT_EQ(bytes, (Bytes{6, 7, 8, 9, 100, 101, 102, 200, 201, 202}));
    EXPECT_EQ(position, (Position{2, 3}));

    // An offset equal to a segment's length reads as the start of the next segment. A read that
    // ends exactly at that length leaves the position there, not at {1, 0}.
    Position atEnd{0, 10};
    EXPECT_EQ(data.subdata(atEnd, 2), (Bytes{100, 101}));
    Position endsExactly{0, 8};
    data.subdata(endsExactly, 2);
    EXPECT_EQ(endsExactly, (Position{0, 10}));
    // A zero-length read returns nothing and leaves the position where it was.
    Position zero{1, 1};
    EXPECT_TRUE(data.subdata(zero, 0).empty());
    EXPECT_EQ(zero, (Position{1, 1}));
}

TEST(SplitData, ReadsBeyondTheDataFail) {
    auto data = segments({counting(10, 0), counting(3, 0)});
    const std::string eof = named<FileError>(FileError::endOfFileReached);
    struct Case {
        Position position;
        std::int64_t length;
    };
    // Each case fails with endOfFileReached: a range past the last byte, an offset past a
    // segment's end, a negative offset, disk or length, a disk that does not exist even for zero
    // bytes, and 14 bytes out of 13 in total.
    for (const auto& c : std::vector<Case>{{{1, 2}, 2}, {{0, 11}, 1}, {{0, -1}, 1}, {{2, 0}, 0}, {{-1, 0}, 1},
                                           {{0, 0}, 14}, {{0, 0}, -1}}) {
        SCOPED_TRACE(std::to_string(c.position.disk) + ":" + std::to_string(c.position.offset));
        Position p = c.position;
        EXPECT_EQ(thrownBy([&] { data.subdata(p, c.length); }), eof);
    }
}

TEST(SplitData, CanReadAnswersWithoutThrowing) {
    auto data = segments({counting(10, 0), counting(3, 0)});
    // canRead counts bytes across segments: 13 from the start and 4 from offset 9 fit, 5 do not.
    // Unlike subdata, it refuses an offset equal to a segment's length even for zero bytes.
    EXPECT_TRUE(data.canRead(0, 0, 13));
    EXPECT_TRUE(data.canRead(0, 9, 4));
    EXPECT_FALSE(data.canRead(0, 9, 5));
    EXPECT_FALSE(data.canRead(0, 10, 0));
    EXPECT_FALSE(data.canRead(2, 0, 0));
    EXPECT_FALSE(data.canRead(0, -1, 1));
}

TEST(SplitData, FoldersFailOnFirstReadAndMissingPathsFailToOpen) {
    testsupport::TempDir dir;
    const auto file = dir.write("seg.bin", "abcd");
    std::filesystem::create_directory(dir.path() / "folder");
    SplitData folder({FileWrapper::fromPath((dir.path() / "folder").string())});
    // A folder is accepted as a segment; the failure shows up as readFailed on the first query of
    // its size.
    EXPECT_EQ(thrownBy([&] { folder.size(0); }), named<FileError>(FileError::readFailed));

    SplitData fromFile({FileWrapper::fromPath(file.string())});
    // "abcd" read little-endian gives 0x64636261.
    EXPECT_EQ(fromFile.peekLittleInteger<std::uint32_t>(Position{0, 0}), 0x64636261u);
    // A missing path fails at once in FileWrapper::fromPath, with the platform error name the
    // helper reports.
    EXPECT_EQ(thrownBy([&] { FileWrapper::fromPath((dir.path() / "missing").string()); }), "PlatformError 2");
}

TEST(SplitData, SkipMovesAcrossSegmentsWithoutReading) {
    auto data = segments({counting(4, 0), counting(4, 10), counting(4, 20)});
    Position p{0, 2};
    // From offset 2 in a 4-byte segment, 2 bytes finish segment 0 and 3 more land at {1, 3}, where
    // the byte is 13.
    data.skip(p, 5);
    EXPECT_EQ(p, (Position{1, 3}));
    EXPECT_EQ(data.readLittleInteger<std::uint8_t>(p), 13);
    // Skipping past the end does not throw; the read that follows does.
    data.skip(p, 100);
    EXPECT_EQ(thrownBy([&] { data.readLittleInteger<std::uint8_t>(p); }), named<FileError>(FileError::endOfFileReached));
}
