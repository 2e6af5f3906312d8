/*
 * A table of inputs to formatByteCount covering 1000-based units, rounding at unit boundaries, the
 * singular byte, zero, negatives and both int64 extremes.
 */
#include "platform/foundation/ByteCountFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using platform::foundation::formatByteCount;

TEST(ByteCountFormatter, FileStyleTable) {
    struct Case {
        std::int64_t bytes;
        std::string expected;
    };
    // 1'499 rounds down to 1 KB and 1'500 up to 2 KB. 999'500 would round to 1000 KB and is shown
    // as 1 MB instead.
    const std::vector<Case> cases{
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // would print "1000 KB"
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {1'250'000, "1.3 MB"},
        {999'950'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'500'000'000, "1.5 GB"},
        {2'000'000'000'000, "2 TB"},
        {1'000'000'000'000'000, "1 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {-1'234'567, "-1.2 MB"},
        {-1, "-1 byte"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (const auto& c : cases) {
        // Tags any failure with the input byte count.
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteCount(c.bytes), c.expected);
    }
}
