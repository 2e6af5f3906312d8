/*
 * Checks the helpers in kelvra::data against zlib itself. decompressed inflates a zlib stream but
 * stops at 8,000,000 bytes, and it returns nothing for empty, short or truncated input. string
 * accepts valid UTF-8 only. gzipped produces gzip output that zlib's own inflate reads back, and
 * it refuses out-of-range arguments.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/Zlib.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

// compressBound gives the worst-case size, and the buffer is then cut to the length compress2
// reports.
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

    // 9,000,000 input bytes against an 8,000,000-byte cap show that output past the cap is
    // dropped, not rejected; the i % 251 pattern lets the kept prefix be compared byte for byte.
    Bytes big(9'000'000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251);
    const Bytes inflated = kelvra::data::decompressed(zlibOf(big));
    ASSERT_EQ(inflated.size(), 8'000'000u);
    EXPECT_TRUE(std::equal(inflated.begin(), inflated.end(), big.begin()));
}

TEST(Zlib, UndecodableInputGivesNothing) {
    Bytes truncated = zlibOf(Bytes(5000, 'a'));
    // Halving the stream leaves a valid start with no end, which must give empty output, not a
    // partial one.
    truncated.resize(truncated.size() / 2);
    for (const Bytes& input : {Bytes{}, Bytes{0x78}, Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}, truncated}) {
        EXPECT_TRUE(kelvra::data::decompressed(input).empty()) << input.size();
    }
}

TEST(Zlib, StringOfValidUtf8Only) {
    EXPECT_EQ(kelvra::data::string(Bytes{'o', 'k'}), std::optional<std::string>("ok"));
    EXPECT_FALSE(kelvra::data::string(Bytes{0xFF}).has_value());
}

TEST(Zlib, GzippedCarriesGzipFramingAndRoundTrips) {
    Bytes text;
    // An 18-character phrase repeated 20000 times compresses well, which the check below uses: the
    // packed size must be under a tenth of the input.
    for (int k = 0; k < 20000; ++k) text.push_back(static_cast<std::uint8_t>("similar documents "[k % 18]));
    const auto packed = kelvra::data::gzipped(text);
    ASSERT_TRUE(packed);
    ASSERT_GT(packed->size(), 18u);
    // These are the two bytes that open every gzip member.
    EXPECT_EQ((*packed)[0], 0x1f);
    EXPECT_EQ((*packed)[1], 0x8b);
    EXPECT_LT(packed->size(), text.size() / 10);
    Bytes unpacked(text.size() + 16);
    z_stream zs{};
    // Window bits of 31 make zlib expect a gzip header and trailer rather than a zlib one.
    ASSERT_EQ(inflateInit2(&zs, 31), Z_OK);
    zs.next_in = const_cast<Bytef*>(packed->data());
    zs.avail_in = static_cast<uInt>(packed->size());
    zs.next_out = unpacked.data();
    zs.avail_out = static_cast<uInt>(unpacked.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    unpacked.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(unpacked, text);

    EXPECT_EQ(kelvra::data::gzipped({}), std::optional<Bytes>(Bytes{}));
    // Level 42 is outside zlib's 0 to 9, and gzipped refuses it; -1 is zlib's default level, so
    // the refusal on the next line comes from the third argument.
    EXPECT_FALSE(kelvra::data::gzipped(text, 42));
    EXPECT_FALSE(kelvra::data::gzipped(text, -1, 3));
}
