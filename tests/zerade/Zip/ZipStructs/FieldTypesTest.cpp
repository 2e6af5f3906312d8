/*
 * Checks the small ZIP field types: decoding of packed MS-DOS time and date words, conversion of a
 * date and time pair to a UTC instant, mapping of compression method numbers, and the bit-set
 * behaviour of the general purpose flag and internal attribute types. Each case pairs a raw 16-bit
 * value with the values the types should report, and SCOPED_TRACE names that raw value when a case
 * fails.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TempDir.h"
#include "Zerade/Zip/ZipStructs/CompressionMethod.h"
#include "Zerade/Zip/ZipStructs/GeneralPurposeBitFlag.h"
#include "Zerade/Zip/ZipStructs/InternalFileAttribute.h"
#include "Zerade/Zip/ZipStructs/MSDOSDateTime.h"

using namespace zerade;

namespace {

// Whole seconds since the Unix epoch, so instants compare as plain integers against the expected
// values.
std::int64_t epochSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

TEST(ZipFieldTypes, MSDOSTimeAndDateFields) {
    struct TimeCase {
        std::uint16_t raw;
        long hour, minute, second;
    };
    // MS-DOS time packs the hour in bits 11 to 15, the minute in bits 5 to 10 and half the second
    // in bits 0 to 4. 0xBF7D splits into 23, 59 and 29, so 58 seconds. 0x001F puts 31 in the
    // seconds field, giving 62: the decoder doubles without clamping.
    for (const auto& c : {TimeCase{0xBF7D, 23, 59, 58}, TimeCase{0x0000, 0, 0, 0}, TimeCase{0x001F, 0, 0, 62}}) {
        SCOPED_TRACE(c.raw);
        const MSDOSTime t{c.raw};
        EXPECT_EQ(t.hour(), c.hour);
        EXPECT_EQ(t.minute(), c.minute);
        EXPECT_EQ(t.second(), c.second);
    }
    struct DateCase {
        std::uint16_t raw;
        long year, month, day;
    };
    // MS-DOS date holds years since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in
    // bits 0 to 4. 0xFF9F is 127, 12 and 31, the latest date the field can hold: 2107-12-31.
    for (const auto& c : {DateCase{0x0021, 1980, 1, 1}, DateCase{0xFF9F, 2107, 12, 31}, DateCase{0x585D, 2024, 2, 29}}) {
        SCOPED_TRACE(c.raw);
        const MSDOSDate d{c.raw};
        EXPECT_EQ(d.year(), c.year);
        EXPECT_EQ(d.month(), c.month);
        EXPECT_EQ(d.day(), c.day);
    }
}

TEST(ZipFieldTypes, ModificationTimeIsUtcWhateverTheZoneAndCarriesOver) {
    // A zone far from UTC makes any local-time conversion show up as a shift of hours. tzset makes
    // the C library re-read TZ after it changes.
    testsupport::ScopedEnv zone("TZ", "Pacific/Kiritimati");
    tzset();
    struct Case {
        std::uint16_t date, time;
        std::int64_t expected;
    };
    // Out-of-range fields carry into the next unit instead of failing. Day 0 is the last day of
    // the month before. Month 13 is January of the next year, 366 days later since 1980 is a leap
    // year. Hour 24 is midnight of the next day.
    for (const auto& c : std::vector<Case>{
             {0x0021, 0x0000, 315532800},            // 1980-01-01 00:00:00
             {0x585D, 0xBF7D, 1709251198},           // 2024-02-29 23:59:58
             {0x0020, 0x0000, 315532800 - 86400},    // day 0: 1979-12-31
             {0x01A1, 0x0000, 315532800 + 31622400}, // month 13 of 1980: January 1981
             {0x0021, 0xC000, 315532800 + 24 * 3600} // hour 24: the next day
         }) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(epochSeconds(modificationPointInTime(MSDOSDate{c.date}, MSDOSTime{c.time})), c.expected);
    }
}

TEST(ZipFieldTypes, CompressionMethodNumbers) {
    EXPECT_EQ(compressionMethodFromRawValue(8), CompressionMethod::deflated);
    EXPECT_EQ(compressionMethodFromRawValue(19), CompressionMethod::ibmLZ77z);
    EXPECT_EQ(compressionMethodFromRawValue(98), CompressionMethod::ppmdVersionIRev1);
    // Numbers without a named method give an empty result rather than a fallback case.
    for (std::uint16_t missing : {7, 11, 99, 65535}) EXPECT_FALSE(compressionMethodFromRawValue(missing)) << missing;
    EXPECT_EQ(rawValue(CompressionMethod::deflated), 8);
}

TEST(ZipFieldTypes, FlagSetsKeepEveryBit) {
    // 0x0809 sets bits 0, 3 and 11, the three flags tested as present.
    const GeneralPurposeBitFlag flags(0x0809);
    EXPECT_TRUE(flags.contains(GeneralPurposeBitFlag::encryptedFile));
    EXPECT_TRUE(flags.contains(GeneralPurposeBitFlag::dataDescriptor));
    EXPECT_TRUE(flags.contains(GeneralPurposeBitFlag::languageEncoding));
    EXPECT_FALSE(flags.contains(GeneralPurposeBitFlag::strongEncryption));
    EXPECT_EQ(flags.rawValue(), 0x0809);
    // A bit with no named flag still survives the round trip to rawValue.
    EXPECT_EQ(GeneralPurposeBitFlag(0x8000).rawValue(), 0x8000);
    const GeneralPurposeBitFlag built{GeneralPurposeBitFlag::encryptedFile, GeneralPurposeBitFlag::strongEncryption};
    // encryptedFile is bit 0 and strongEncryption is bit 6, together 0x0041.
    EXPECT_EQ(built.rawValue(), 0x0041);
    EXPECT_EQ(built.subtracting(GeneralPurposeBitFlag::encryptedFile), GeneralPurposeBitFlag::strongEncryption);
    EXPECT_TRUE(GeneralPurposeBitFlag::strongEncryption.isSubset(built));
    EXPECT_TRUE(built.isDisjoint(GeneralPurposeBitFlag::dataDescriptor));

    // Bit 2 has no named attribute; it must neither be read as a named one nor be dropped.
    const InternalFileAttribute unnamed(0x0004);
    EXPECT_FALSE(unnamed.contains(InternalFileAttribute::apparentlyASCIIOrTextFile));
    EXPECT_FALSE(unnamed.contains(InternalFileAttribute::controlFieldRecordsPrecedeLogicalRecords));
    EXPECT_EQ(unnamed.rawValue(), 0x0004);
    const InternalFileAttribute both(0x0003);
    EXPECT_TRUE(both.contains(InternalFileAttribute::apparentlyASCIIOrTextFile));
    EXPECT_TRUE(both.contains(InternalFileAttribute::controlFieldRecordsPrecedeLogicalRecords));
}
