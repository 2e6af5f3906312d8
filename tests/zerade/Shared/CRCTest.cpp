/*
 * Tests the CRC template: the 32-bit default against the standard check value of "123456789", the
 * same result however the input is split, fresh and copied states, and other widths built from
 * explicit polynomials.
 */
#include <gtest/gtest.h>

#include <string>

#include "Zerade/Shared/CRC.h"

using zerade::CRC;

namespace {

const std::string kCheck = "123456789";
// Byte view of the check string, used by every test.
const auto* kCheckBytes = reinterpret_cast<const std::uint8_t*>(kCheck.data());

}  // namespace

TEST(CRC, Crc32OfCheckStringIsStandardValueHoweverItIsFed) {
    CRC<std::uint32_t> whole;
    whole.add(kCheckBytes, kCheck.size());
    EXPECT_EQ(whole.value(), 0xCBF43926u);
    // crc16 is the low 16 bits of value: 0xCBF43926 gives 0x3926.
    EXPECT_EQ(whole.crc16(), 0x3926u);

    CRC<std::uint32_t> byteByByte;
    for (std::size_t i = 0; i < kCheck.size(); ++i) byteByByte.add(kCheckBytes + i, 1);
    EXPECT_EQ(byteByByte.value(), whole.value());

    CRC<std::uint32_t> regions;
    // Regions of 2, 0 and 7 bytes cover all 9 bytes in order; the empty region changes nothing.
    regions.add({{kCheckBytes, 2}, {kCheckBytes + 2, 0}, {kCheckBytes + 2, 7}});
    EXPECT_EQ(regions.value(), whole.value());
}

TEST(CRC, FreshValueEmptyInputAndCopies) {
    CRC<std::uint32_t> crc;
    // A fresh CRC reads 0 before any input, and adding zero bytes keeps it there.
    EXPECT_EQ(crc.value(), 0u);
    EXPECT_EQ(crc.crc16(), 0u);
    crc.add(kCheckBytes, 0);
    EXPECT_EQ(crc.value(), 0u);

    crc.add(kCheckBytes, 4);
    // The copy carries the state after four bytes and advances on its own: five more bytes give
    // the full check value while crc stays at its four-byte state.
    CRC<std::uint32_t> copy = crc;
    copy.add(kCheckBytes + 4, 5);
    EXPECT_EQ(copy.value(), 0xCBF43926u);
    CRC<std::uint32_t> firstFour;
    firstFour.add(kCheckBytes, 4);
    EXPECT_EQ(crc.value(), firstFour.value());
}

// The table-driven path for every register width, against published check values of
// "123456789". `value` inverts the register, so variants without a final XOR are read from `seed`.
TEST(CRC, TableDrivenWidthsMatchPublishedCheckValues) {
    // The 8- and 16-bit cases here are built with a second argument of zero and checked through
    // seed(); the other cases take only a polynomial and are checked through value().
    CRC<std::uint8_t> maxim(0x8C, 0x00);
    maxim.add(kCheckBytes, kCheck.size());
    EXPECT_EQ(maxim.seed(), 0xA1);

    CRC<std::uint16_t> arc(0xA001, 0x0000);
    arc.add(kCheckBytes, kCheck.size());
    EXPECT_EQ(arc.seed(), 0xBB3D);

    CRC<std::uint16_t> x25(0x8408);
    x25.add(kCheckBytes, kCheck.size());
    EXPECT_EQ(x25.value(), 0x906E);

    CRC<std::uint32_t> castagnoli(0x82F63B78u);
    castagnoli.add(kCheckBytes, kCheck.size());
    EXPECT_EQ(castagnoli.value(), 0xE3069283u);

    CRC<std::uint64_t> xz(0xC96C5795D7870F42ull);
    // Fed one byte at a time, so the 64-bit case also shows that split input gives the same
    // result.
    for (std::size_t i = 0; i < kCheck.size(); ++i) xz.add(kCheckBytes + i, 1);
    EXPECT_EQ(xz.value(), 0x995DC9BBDF1939FAull);
}
