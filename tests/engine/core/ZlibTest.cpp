#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/Zlib.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes zlibOf(const Bytes& plain) {
    uLongf size = compressBound(plain.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), plain.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

}  // namespace

TEST(Zlib, InflatesZlibStreamsUpToTheCap) {
    const Bytes ten{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(kelvra::data::decompressed(zlibOf(ten)), ten);

    Bytes big(9'000'000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251);
    const Bytes inflated = kelvra::data::decompressed(zlibOf(big));
    ASSERT_EQ(inflated.size(), 8'000'000u);
    EXPECT_TRUE(std::equal(inflated.begin(), inflated.end(), big.begin()));
}

TEST(Zlib, UndecodableInputGivesNothing) {
    Bytes truncated = zlibOf(Bytes(5000, 'a'));
    truncated.resize(truncated.size() / 2);
    for (const Bytes& input : {Bytes{}, Bytes{0x78}, Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}, truncated}) {
        EXPECT_TRUE(kelvra::data::decompressed(input).empty()) << input.size();
    }
}

TEST(Zlib, StringOfValidUtf8Only) {
    EXPECT_EQ(kelvra::data::string(Bytes{'o', 'k'}), std::optional<std::string>("ok"));
    EXPECT_FALSE(kelvra::data::string(Bytes{0xFF}).has_value());
}
