/*
 * Checks the character-level string helpers: ASCII extraction, character-counted search and
 * substring, MD5 in lower- and upper-case hex, and UTF-8 validation and repair. Positions and
 * ranges count characters rather than bytes. The cases mix composed and decomposed accents, CR LF
 * and multi-byte sequences to show where byte counts and character counts differ.
 */
#include <gtest/gtest.h>

#include "engine/core/MD5.h"
#include "engine/core/StringExtension.h"

using namespace kelvra;

TEST(StringExtension, AsciiValuesPerCharacter) {
    // A non-ASCII character is skipped, not replaced.
    EXPECT_EQ(asciiValues("a\xC3\xA9" "1"), (std::vector<std::uint8_t>{97, 49}));
    // CR LF is one character and is reported as 10.
    EXPECT_EQ(asciiValues("x\r\ny"), (std::vector<std::uint8_t>{120, 10, 121}));
    EXPECT_EQ(asciiValues("e\xCC\x81z"), (std::vector<std::uint8_t>{122}));  // e + combining accent is not ASCII
    EXPECT_TRUE(asciiValues("").empty());
}

// positionOf returns a character index or -1. Backwards search gives the last match, and an empty
// needle gives -1 in both directions.
TEST(StringExtension, PositionOfCountsCharacters) {
    struct Case {
        std::string text, sub;
        bool backwards;
        long expected;
    };
    const std::string decomposed = "e\xCC\x81";  // é as e + combining acute
    const std::string composed = "\xC3\xA9";
    for (const auto& c : std::vector<Case>{
             {"abcabc", "bc", false, 1},
             {"abcabc", "bc", true, 4},
             {"abcabc", "zz", false, -1},
             {"abcabc", "", false, -1},
             {"abcabc", "", true, -1},
             {decomposed + "x" + decomposed + "x", "x", false, 1},
             {decomposed + "x" + decomposed + "x", "x", true, 3},
             {"a" + decomposed + "b" + decomposed, composed, true, 3},
             {"a" + composed + "b", decomposed + "b", true, 1},
             {"a" + composed + "b", decomposed, false, -1},
         }) {
        SCOPED_TRACE(c.text + " / " + c.sub);
        // With the decomposed form, a match at byte 3 is reported as character 1, because e plus
        // its accent counts as one.
        EXPECT_EQ(positionOf(c.text, c.sub, c.backwards), c.expected);
    }
}

TEST(StringExtension, SubstringByCharacterRange) {
    struct Case {
        long lower, upper;
        std::string expected;
    };
    // Bounds are a half-open character range. Going past the end, a negative lower bound or
    // reversed bounds return the text "error".
    for (const auto& c : std::vector<Case>{{1, 3, "bc"}, {2, 2, ""}, {0, 4, "abcd"}, {0, 5, "error"}, {-1, 2, "error"}, {3, 1, "error"}}) {
        EXPECT_EQ(substring("abcd", c.lower, c.upper), c.expected) << c.lower << ".." << c.upper;
    }
    // The two four-byte sequences after 'a' count as one character, as does CR LF, so 1..4 covers
    // three characters but many more bytes.
    EXPECT_EQ(substring("a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b\r\nc", 1, 4), "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b\r\n");
}

// md5 is checked against the lower-case digests and MD5 against the same digests upper-cased.
TEST(StringExtension, Md5OfRfc1321SuiteInBothCases) {
    struct Case {
        std::string input, digest;
    };
    for (const auto& c : std::vector<Case>{
             {"", "d41d8cd98f00b204e9800998ecf8427e"},
             {"a", "0cc175b9c0f1b6a831c399e269772661"},
             {"abc", "900150983cd24fb0d6963f7d28e17f72"},
             {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
             {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
             {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
             {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
              "57edf4a22be3c955ac49da2e2107b67a"},
         }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(md5(c.input), c.digest);
        std::string upper = c.digest;
        // Cast to unsigned char first, since std::toupper is undefined for negative char values.
        for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(MD5(c.input), upper);
    }
}

TEST(StringExtension, Utf8CheckAndRepair) {
    EXPECT_TRUE(isValidUTF8("caf\xC3\xA9"));
    // A truncated sequence and an overlong encoding are both rejected.
    EXPECT_FALSE(isValidUTF8("caf\xC3"));
    EXPECT_FALSE(isValidUTF8("\xC0\xAF"));  // overlong
    // Repair replaces only the bad byte and keeps the text around it.
    EXPECT_EQ(repairedUTF8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}
