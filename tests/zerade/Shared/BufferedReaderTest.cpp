/*
 * Tests BufferedReader, which hands each incoming chunk to a callback as an UnsafeReadingBuffer
 * and keeps the bytes of a read that ran short so the next chunk can complete it. A read that
 * lacks data throws notEnoughData, and read's return value counts the bytes taken from the chunk.
 * An optional checksum covers only the bytes actually read, however the input was cut.
 */
#include <gtest/gtest.h>

#include "tests/zerade/ErrorNames.h"
#include "Zerade/Shared/BufferedReader.h"

using zerade::BufferedReader;
using zerade::BufferedReaderError;
using zerade::Bytes;
using zerade::UnsafeReadingBuffer;
using zeradetest::named;
using zeradetest::thrownBy;

TEST(BufferedReader, IntegerStraddlingChunksIsCompletedFromSavedBytes) {
    // true selects little-endian integers, as the byte-order test confirms.
    BufferedReader reader(true);
    const Bytes chunk1{0xAA, 0x01};
    const Bytes chunk2{0x02, 0x03, 0x04, 0x05};
    std::uint8_t first = 0;
    std::string failure;
    const auto used1 = reader.read(chunk1.data(), 2, [&](UnsafeReadingBuffer& buffer) {
        first = buffer.readInteger<std::uint8_t>();
        // Only one byte is left, so the four-byte read throws notEnoughData.
        failure = thrownBy([&] { buffer.readInteger<std::uint32_t>(); });
    });
    EXPECT_EQ(first, 0xAA);
    EXPECT_EQ(failure, named<BufferedReaderError>(BufferedReaderError::notEnoughData));
    // Both bytes count as used: 0xAA was read and 0x01 is saved for the next chunk.
    EXPECT_EQ(used1, 2);

    std::uint32_t value = 0;
    std::int64_t left = -1;
    const auto used2 = reader.read(chunk2.data(), 4, [&](UnsafeReadingBuffer& buffer) {
        // The saved 0x01 plus 02 03 04 from this chunk, read little-endian, gives 0x04030201.
        value = buffer.readInteger<std::uint32_t>();
        left = buffer.count();
    });
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_EQ(left, 1);
    // Three bytes were taken from chunk2; 0x05 stays unread, which count() reported as 1.
    EXPECT_EQ(used2, 3);
    // Once the saved byte is used, the saved data is present but empty.
    ASSERT_TRUE(reader.bufferedData().has_value());
    EXPECT_TRUE(reader.bufferedData()->empty());
}

TEST(BufferedReader, ReadUntilAcrossChunksAndAtTheTerminator) {
    BufferedReader reader(true);
    const Bytes chunk1{0x61, 0x62};
    const Bytes chunk2{0x63, 0x00, 0x00, 0x64};
    reader.read(chunk1.data(), 2, [&](UnsafeReadingBuffer& buffer) {
        // "ab" holds no terminator, so readUntil throws and the two bytes are kept.
        EXPECT_EQ(thrownBy([&] { buffer.readUntil(0); }), named<BufferedReaderError>(BufferedReaderError::notEnoughData));
    });
    reader.read(chunk2.data(), 4, [&](UnsafeReadingBuffer& buffer) {
        // The saved "ab" plus 'c', up to but not including the zero; the zero itself is consumed.
        EXPECT_EQ(buffer.readUntil(0), (Bytes{0x61, 0x62, 0x63}));
        // The next byte is the second zero, which gives an empty result.
        EXPECT_EQ(buffer.readUntil(0), Bytes{});
        EXPECT_EQ(buffer.read(0), Bytes{});
        EXPECT_EQ(buffer.readInteger<std::uint8_t>(), 0x64);
    });
}

TEST(BufferedReader, ByteOrderFollowsTheSetting) {
    const Bytes bytes{0x00, 0x00, 0x01, 0x00, 0x7F};
    struct Case {
        bool littleEndian;
        std::uint32_t expected;
    };
    // The bytes 00 00 01 00 are 0x100 = 256 big-endian and 0x10000 = 65536 little-endian.
    for (const auto& c : {Case{false, 256u}, Case{true, 65536u}}) {
        BufferedReader reader(c.littleEndian);
        reader.read(bytes.data(), 5, [&](UnsafeReadingBuffer& buffer) {
            EXPECT_EQ(buffer.readInteger<std::uint32_t>(), c.expected);
            EXPECT_EQ(buffer.readInteger<std::uint8_t>(), 0x7F);
        });
    }
}

TEST(BufferedReader, EmptyChunkFailsEveryReadAndSavesNothing) {
    BufferedReader reader(true);
    // With nullptr and a count of 0 the callback still runs, but every read fails and nothing is
    // taken or saved.
    const auto used = reader.read(nullptr, 0, [&](UnsafeReadingBuffer& buffer) {
        EXPECT_EQ(thrownBy([&] { buffer.readInteger<std::uint16_t>(); }),
                  named<BufferedReaderError>(BufferedReaderError::notEnoughData));
    });
    EXPECT_EQ(used, 0);
    // Either no saved data or an empty one is accepted.
    EXPECT_TRUE(!reader.bufferedData() || reader.bufferedData()->empty());
}

TEST(BufferedReader, ChecksumDoesNotDependOnHowInputIsCut) {
    const Bytes stream{0x1F, 0x8B, 0x08, 0x08, 'n', 'a', 'm', 'e', 0x00, 0x42, 0x43, 0x44};
    // parse walks four steps, a 16-bit integer, two raw bytes, a zero-terminated run and another
    // 16-bit integer, taking 2 + 2 + 5 + 2 = 11 bytes and leaving the final 0x44 unread.
    auto parse = [&](std::size_t piece) {
        BufferedReader reader(true);
        reader.setChecksum(zerade::CRC<std::uint32_t>());
        int step = 0;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const auto n = static_cast<std::int64_t>(std::min(piece, stream.size() - at));
            reader.read(stream.data() + at, n, [&](UnsafeReadingBuffer& buffer) {
                // A step that runs short throws before step is incremented, so the next chunk
                // retries that step with the saved bytes; the catch keeps the failure inside the
                // callback.
                try {
                    for (; step < 4; ++step) {
                        if (step == 0) buffer.readInteger<std::uint16_t>();
                        if (step == 1) buffer.read(2);
                        if (step == 2) buffer.readUntil(0);
                        if (step == 3) buffer.readInteger<std::uint16_t>();
                    }
                } catch (const BufferedReaderError&) {
                }
            });
        }
        // All four steps finished, whatever the piece size.
        EXPECT_EQ(step, 4);
        return reader.checksum()->value();
    };
    const auto whole = parse(stream.size());
    for (std::size_t piece : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(parse(piece), whole);
    }
    zerade::CRC<std::uint32_t> expected;
    // Only the 11 bytes actually read enter the checksum.
    expected.add(stream.data(), 11);
    EXPECT_EQ(whole, expected.value());
}
