/*
 * Tests the pieces around the similar-picture scan, using pictures written by PictureFiles: the
 * InvertedSort band index, the scaler's gray output, SimilarPicture's resizing and encoding, and
 * the fingerprint read from a file. Most cases write a picture, run one operation on it and check
 * sizes, sample values or the decoded format.
 */
#include <gtest/gtest.h>

#include "PictureFiles.h"
#include "SimilarGroupingFixture.h"
#include "TempDir.h"
#include "engine/similar/InvertedSort.h"
#include "engine/similar/NewMetalScaleImageService.h"
#include "engine/similar/PictureDecoder.h"
#include "engine/similar/SimilarPicture.h"
#include "engine/similar/SimilarScanService.h"

using kelvra::InvertedSort;
using kelvra::NewMetalScaleImageService;
using kelvra::SimilarPicture;
using kelvra::SimilarScanService;
using platform::foundation::URL;
using namespace similartest;

namespace {

// Makes a record under /p/ with only a fingerprint; both sample vectors are empty.
kelvra::SimilarNodePtr record(const std::string& name, std::vector<int> fingerprint) {
    return std::make_shared<kelvra::SimilarNode>(URL::fileURL("/p/" + name, false), name,
                                                 std::move(fingerprint), std::vector<int>{},
                                                 std::vector<int>{});
}

// Draws vertical stripes ten pixels wide, light from x 0 to 9 and dark blue from 10 to 19,
// repeating, with every row alike.
RGBA stripes(int x, int) {
    return x % 20 < 10 ? RGBA{250, 250, 250, 255} : RGBA{20, 60, 120, 255};
}

}  // namespace

// The 36 bits form four bands of nine. a has only bit 0 set; b also sets bit 20, in band 2; c also
// sets bit 30, in band 3. never is searched without being indexed.
TEST(SimilarInvertedSort, FilesFourBandsAndFindsRecordsSharingThree) {
    InvertedSort index;
    std::vector<int> base(36, 0);
    base[0] = 1;
    auto a = record("a", base);
    auto oneBand = base;
    oneBand[20] = 1;  // inside band 2 only
    auto b = record("b", oneBand);
    auto twoBands = oneBand;
    twoBands[30] = 1;
    auto c = record("c", twoBands);
    auto never = record("never", base);
    index.buildIndex({a, b, c});
    // Band 0 of a has only its first bit set and gives the key "100"; the other bands are all zero
    // and give "0".
    EXPECT_EQ(a->fingerIndex, (std::vector<std::string>{"100", "0", "0", "0"}));
    for (const auto& [key, records] : index.hashDict) EXPECT_LE(key.size(), 3u) << key;
    const auto found = index.search({a, c, never});
    ASSERT_TRUE(found.count(a));
    // a shares bands 0, 1 and 3 with b; the zero keys of every band also count across bands.
    const auto& ofA = found.at(a);
    EXPECT_NE(std::find(ofA.begin(), ofA.end(), a), ofA.end());
    EXPECT_NE(std::find(ofA.begin(), ofA.end(), b), ofA.end());
    // A record that was never indexed gets no entry.
    EXPECT_FALSE(found.count(never));

    InvertedSort shortIndex;
    auto tiny = record("tiny", {1, 0, 1});
    shortIndex.buildIndex({tiny});
    // A three-bit fingerprint is too short to fill a band, and all four of its keys come out as
    // "0".
    EXPECT_EQ(tiny->fingerIndex, (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(shortIndex.stringBinary2Dec("1011"), 11);
}

// Each flat colour scaled from 400 × 100 to 40 × 40 gives 1600 equal samples. With the weights in
// the stripe comment below, red 255 gives 76.5, which is kept as 76, just as the stripe's 54.6 is
// kept as 54.
TEST(SimilarScaler, LanczosGrayOfWholePicturesInSinglePrecision) {
    testsupport::TempDir dir;
    auto device = NewMetalScaleImageService::systemDefaultDevice();
    struct Case {
        RGBA color;
        int gray;
    };
    for (const auto& c : std::vector<Case>{
             {{255, 255, 255, 255}, 255}, {{128, 128, 128, 255}, 128}, {{255, 0, 0, 255}, 76}}) {
        const std::string path = (dir.path() / "flat.png").string();
        writePng(path, 400, 100, [&](int, int) { return c.color; });
        NewMetalScaleImageService scaler(device, URL::fileURL(path, false), {40, 40});
        const auto gray = scaler.getGray();
        ASSERT_TRUE(gray);
        ASSERT_EQ(gray->size(), 1600u);
        for (int value : *gray) EXPECT_EQ(value, c.gray);
    }
    // Stripes keep their contrast at their own size and blur when squeezed.
    const std::string striped = (dir.path() / "stripes.png").string();
    writePng(striped, 200, 20, stripes);
    const auto same = NewMetalScaleImageService(device, URL::fileURL(striped, false), {200, 20}).getGray();
    ASSERT_TRUE(same);
    // Column 0 is a light stripe and column 15 a dark one, and scaled to its own size the picture
    // keeps both values.
    EXPECT_EQ((*same)[0], 250);
    EXPECT_EQ((*same)[15], 54);  // 6 + 35.4 + 13.2
    NewMetalScaleImageService::Texture texture{200, 20, {}};
    // Equal source and target textures give the identity transform.
    const auto identity = NewMetalScaleImageService::scaleTransform(texture, texture);
    EXPECT_EQ(identity.scaleX, 1.0);
    EXPECT_EQ(identity.translateY, 0.0);

    // A path with no file and a zero target width each give no gray.
    EXPECT_FALSE(
        NewMetalScaleImageService(device, URL::fileURL((dir.path() / "missing.png").string(), false), {8, 8})
            .getGray());
    EXPECT_FALSE(NewMetalScaleImageService(device, URL::fileURL(striped, false), {0, 8}).getGray());
}

// The 400 × 100 stripes are resized to 10 × 10, yet the bitmap is 20 × 20 and the gray array is
// 400 bytes, one per pixel of that bitmap.
TEST(SimilarPictureHelpers, ResizeGrayArraysAndEncodings) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "wide.png").string();
    writePng(path, 400, 100, stripes);
    auto picture = SimilarPicture::load(URL::fileURL(path, false));
    ASSERT_TRUE(picture);
    auto shrunk = picture->resize(10, 10);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->width(), 10);
    const auto bitmap = shrunk->CGImage();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 20);
    EXPECT_EQ(bitmap->height, 20);
    auto gray = shrunk->grayData();
    ASSERT_TRUE(gray);
    using Type = SimilarPicture::BitmapFileType;
    const auto bytes = gray->getArray(Type::PNG);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 400u);
    // Asking the gray data for JPEG or TIFF returns the same bytes as asking for PNG.
    EXPECT_EQ(gray->getArray(Type::JPEG), bytes);
    EXPECT_EQ(gray->getArray(Type::TIFF), bytes);

    // The original picture encodes as PNG and as JPEG; each is sniffed as its own format and
    // reloads at the full 400 width. TIFF yields nothing.
    for (Type type : {Type::PNG, Type::JPEG}) {
        const auto encoded = picture->getTypeData(type);
        ASSERT_TRUE(encoded);
        const auto format = kelvra::PictureDecoder::sniff(encoded->data(), encoded->size());
        EXPECT_EQ(format, type == Type::PNG ? kelvra::PictureDecoder::Format::PNG
                                            : kelvra::PictureDecoder::Format::JPEG);
        const std::string copy = (dir.path() / "encoded.bin").string();
        writeFile(copy, *encoded);
        auto reloaded = SimilarPicture::load(URL::fileURL(copy, false));
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->width(), 400);
    }
    EXPECT_FALSE(picture->getTypeData(Type::TIFF));
}

// All three files hold the same PNG bytes. The .jpeg copy gives the same 36 = 6 × 6 bits as the
// .png, while the upper-case .PNG gives nothing, so the extension is matched as written and not by
// content.
TEST(SimilarPictureHelpers, FileDctHashFollowsTheExtensionTable) {
    testsupport::TempDir dir;
    auto diagonal = [](int x, int y) {
        const auto value = static_cast<std::uint8_t>((x + 2 * y) % 256);
        return RGBA{value, value, value, 255};
    };
    const auto png = dir.path() / "d.png";
    writePng(png.string(), 96, 96, diagonal);
    std::filesystem::copy_file(png, dir.path() / "d.jpeg");
    std::filesystem::copy_file(png, dir.path() / "d.PNG");
    const auto fromPng =
        SimilarScanService::getPHashFingerprint(URL::fileURL(png.string(), false), 12, 12, 6);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->size(), 36u);
    EXPECT_EQ(SimilarScanService::getPHashFingerprint(URL::fileURL((dir.path() / "d.jpeg").string(), false),
                                                      12, 12, 6),
              fromPng);
    EXPECT_FALSE(SimilarScanService::getPHashFingerprint(URL::fileURL((dir.path() / "d.PNG").string(), false),
                                                         12, 12, 6));
    // A bitmap shorter than the DCT reads gives nothing.
    EXPECT_FALSE(SimilarScanService::getPHashFingerprint(URL::fileURL(png.string(), false), 12, 1, 1));
}
