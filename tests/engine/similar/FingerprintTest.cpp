/*
 * Tests the picture sampler and the fingerprint rules by writing synthetic PNG and JPEG files into
 * a temporary directory and reading them back through OCResizeImage::imagePath as a 7 × 6 grid of
 * GRAY and MEAN values. Expected grids come from boxAverage, a supersampled reference drawn from
 * the same pixel function. Lossless files must match it exactly or within 1, and JPEG files within
 * a small tolerance. Damaged, oversized and non-regular files must give empty results within a
 * time bound. Hand-built inputs check the DHA, AHA and PHA bit rules and binary-string conversion,
 * and the last test checks that getFingerprint returns the sampler's grid together with the rule's
 * bits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "PictureFiles.h"
#include "TempDir.h"
#include "engine/similar/OCResizeImage.h"
#include "engine/similar/SimilarScanService.h"

using kelvra::OCResizeImage;
using kelvra::SimilarScanService;
using platform::foundation::URL;
using namespace similartest;

namespace {

// Alpha defaults to opaque, so only the transparent case in FormulaOfOneColourPictures passes a
// fourth value.
RGBA solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {r, g, b, a};
}

// Colour fields with a diagonal and a few blocks: enough structure that every cell differs.
RGBA pattern(int x, int y) {
    // Each channel ramps to 255 at the far edge of a 70 × 48 picture: x = 69 gives red 255, y = 47
    // gives green 255, and x + y = 116 gives blue 252, so no value overflows the byte.
    return solid(static_cast<std::uint8_t>((x * 255) / 69), static_cast<std::uint8_t>((y * 255) / 47),
                 static_cast<std::uint8_t>(((x + y) * 255) / 117));
}

}  // namespace

TEST(SimilarSampler, FormulaOfOneColourPictures) {
    testsupport::TempDir dir;
    struct Case {
        RGBA color;
        int gray;
        int mean;
    };
    // Expected values follow gray = trunc(0.3 r) + trunc(0.59 g) + trunc(0.11 b) and mean = (r + g
    // + b) / 3 in integers: white gives 76 + 150 + 28 = 254 with mean 255, and pure red gives 76
    // with mean 85. A fully transparent pixel counts as black, giving 0 and 0.
    const std::vector<Case> cases{{solid(255, 255, 255), 254, 255}, {solid(128, 128, 128), 127, 128},
                                  {solid(10, 10, 10), 9, 10},       {solid(100, 100, 100), 100, 100},
                                  {solid(255, 0, 0), 76, 85},       {solid(0, 255, 0), 150, 85},
                                  {solid(0, 0, 255), 28, 85},       {solid(200, 30, 90, 0), 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.color[0]) + "," + std::to_string(c.color[1]) + "," +
                     std::to_string(c.color[2]) + "," + std::to_string(c.color[3]));
        // Every case overwrites the same file, so only the current case's picture is read.
        const std::string path = (dir.path() / "one.png").string();
        // 21 × 18 pixels over a 7 × 6 grid gives each cell a 3 × 3 block, and RGBA output keeps
        // the alpha channel under test.
        writePng(path, 21, 18, [&](int, int) { return c.color; }, {PngOptions::Kind::RGBA});
        const auto answer = OCResizeImage::imagePath(path, 7, 6);
        // ASSERT ends this case before the loop indexes a short result.
        ASSERT_EQ(answer.GRAY.size(), 42u);
        ASSERT_EQ(answer.MEAN.size(), 42u);
        for (int k = 0; k < 42; ++k) {
            EXPECT_EQ(answer.GRAY[k], c.gray);
            EXPECT_EQ(answer.MEAN[k], c.mean);
        }
    }
}

TEST(SimilarSampler, StretchesEveryPictureOverTheWholeGridInRowOrder) {
    testsupport::TempDir dir;
    // Twice as wide as high; left half black, right half white, bottom row of cells red.
    auto picture = [](int x, int y) {
        if (y >= 50) return solid(255, 0, 0);
        return x < 70 ? solid(0, 0, 0) : solid(255, 255, 255);
    };
    const std::string path = (dir.path() / "wide.png").string();
    writePng(path, 140, 60, picture);
    const auto answer = OCResizeImage::imagePath(path, 7, 6);
    // Each cell covers 20 × 10 pixels, so the bottom row of cells starts exactly at y = 50 and is
    // pure red.
    const auto expected = boxAverage(140, 60, picture, 7, 6);
    ASSERT_EQ(answer.GRAY.size(), 42u);
    EXPECT_EQ(std::vector<int>(answer.GRAY.begin(), answer.GRAY.end()), expected.gray);
    EXPECT_EQ(std::vector<int>(answer.MEAN.begin(), answer.MEAN.end()), expected.mean);
    // Cell 0 is top-left black, cell 6 is top-right white (254 by the truncated weights), and cell
    // 41 is bottom-right red (76).
    EXPECT_EQ(answer.GRAY[0], 0);
    EXPECT_EQ(answer.GRAY[6], 254);
    EXPECT_EQ(answer.GRAY[41], 76);
    // The middle column straddles the halves.
    EXPECT_GT(answer.GRAY[3], 100);
    // The middle column spans x = 60 to 80, half black and half white, so its average lies near
    // 127.
    EXPECT_LT(answer.GRAY[3], 160);
}

TEST(SimilarSampler, DecodersByMagicBytesNearTheBoxAverage) {
    testsupport::TempDir dir;
    // One reference grid serves every colour case; the gray and palette pictures need their own.
    const auto expected = boxAverage(70, 48, pattern, 7, 6);
    auto grayPattern = [](int x, int y) {
        // x·2 + y·2 peaks at 69·2 + 47·2 = 232, so the cast never wraps on a 70 × 48 picture.
        const auto value = static_cast<std::uint8_t>(x * 2 + y * 2);
        return solid(value, value, value);
    };
    const auto expectedGray = boxAverage(70, 48, grayPattern, 7, 6);
    auto palettePattern = [](int x, int y) {
        // Two colours in blocks of 10 × 8 pixels, so the palette file holds exactly two entries.
        return (x / 10 + y / 8) % 3 == 0 ? solid(250, 20, 20) : solid(10, 40, 200);
    };
    const auto expectedPalette = boxAverage(70, 48, palettePattern, 7, 6);

    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
        // Points into the locals above, which outlive the loop.
        const Samples* expected;
        // JPEG cases allow up to 6 because the encoding is lossy; PNG cases allow 1 for rounding
        // alone.
        int tolerance;
    };
    // The two misnamed files, a JPEG named .png and a PNG named .jpg, expect the same grid as
    // correctly named ones, so the decoder must be chosen from the file's leading bytes rather
    // than its extension.
    const std::vector<Case> cases{
        {"baseline.jpg", [&](const std::string& p) { writeJpeg(p, 70, 48, pattern); }, &expected, 6},
        {"progressive.jpg",
         [&](const std::string& p) {
             writeJpeg(p, 70, 48, pattern, {JpegOptions::Kind::RGB, true});
         },
         &expected, 6},
        {"cmyk.jpg", [&](const std::string& p) { writeJpeg(p, 70, 48, pattern, {JpegOptions::Kind::CMYK}); },
         &expected, 6},
        {"gray.jpg",
         [&](const std::string& p) { writeJpeg(p, 70, 48, grayPattern, {JpegOptions::Kind::Gray}); },
         &expectedGray, 4},
        {"jpeg-named.png", [&](const std::string& p) { writeJpeg(p, 70, 48, pattern); }, &expected, 6},
        {"rgb.png", [&](const std::string& p) { writePng(p, 70, 48, pattern); }, &expected, 1},
        {"palette.png",
         [&](const std::string& p) { writePng(p, 70, 48, palettePattern, {PngOptions::Kind::Palette}); },
         &expectedPalette, 1},
        {"sixteen.png",
         [&](const std::string& p) {
             // Bit depth 16 stores each sample as two equal bytes, which the decoder must bring
             // back to the same 8-bit value.
             writePng(p, 70, 48, pattern, {PngOptions::Kind::RGB, 16});
         },
         &expected, 1},
        {"interlaced.png",
         [&](const std::string& p) {
             // The third option turns on Adam7 interlacing, which the decoder must reassemble
             // before sampling.
             writePng(p, 70, 48, pattern, {PngOptions::Kind::RGB, 8, true});
         },
         &expected, 1},
        {"gray-interlaced.png",
         [&](const std::string& p) {
             writePng(p, 70, 48, grayPattern, {PngOptions::Kind::Gray, 8, true});
         },
         &expectedGray, 1},
        {"png-named.jpg", [&](const std::string& p) { writePng(p, 70, 48, pattern); }, &expected, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / c.name).string();
        c.write(path);
        const auto answer = OCResizeImage::imagePath(path, 7, 6);
        ASSERT_EQ(answer.GRAY.size(), 42u);
        for (int k = 0; k < 42; ++k) {
            // The index is streamed so a mismatch points at one grid cell.
            EXPECT_NEAR(answer.GRAY[k], c.expected->gray[k], c.tolerance) << k;
            EXPECT_NEAR(answer.MEAN[k], c.expected->mean[k], c.tolerance) << k;
        }
    }
}

TEST(SimilarSampler, ScaledJpegDecodeOfALargePictureStaysNearTheBoxAverage) {
    testsupport::TempDir dir;
    // Each 20 × 20 block of the 1400 × 960 picture repeats one pixel of the 70 × 48 pattern, so
    // its box average equals the small pattern's.
    auto big = [](int x, int y) { return pattern(x * 70 / 1400, y * 48 / 960); };
    const std::string path = (dir.path() / "big.jpg").string();
    writeJpeg(path, 1400, 960, big);
    const auto expected = boxAverage(70, 48, pattern, 7, 6);
    const auto answer = OCResizeImage::imagePath(path, 7, 6);
    ASSERT_EQ(answer.GRAY.size(), 42u);
    // Only GRAY is compared here, within the JPEG tolerance of 6.
    for (int k = 0; k < 42; ++k) EXPECT_NEAR(answer.GRAY[k], expected.gray[k], 6) << k;
}

TEST(SimilarSampler, HostileFilesGiveNothingAndReturnPromptly) {
    testsupport::TempDir dir;
    const auto root = dir.path();
    // A valid 300 × 200 JPEG comes first so its bytes can be halved for the truncated case and the
    // symlink below points at a readable picture.
    writeJpeg((root / "whole.jpg").string(), 300, 200, pattern);
    auto whole = readFile((root / "whole.jpg").string());
    auto truncated = whole;
    truncated.resize(whole.size() / 2);
    writeFile((root / "truncated.jpg").string(), truncated);
    writePng((root / "whole.png").string(), 300, 200, pattern);
    auto png = readFile((root / "whole.png").string());
    // Dropping the last 200 bytes removes the end chunk and part of the image data.
    png.resize(png.size() - 200);
    writeFile((root / "truncated.png").string(), png);
    writeFile((root / "empty.jpg").string(), {});
    dir.write("text.jpg", "this is not a picture at all\n");
    // Header-only files declare 60000 × 60000, 3.6 gigapixels, with no pixel data behind them.
    writeJpegHeaderOnly((root / "huge.jpg").string(), 60000, 60000);
    writePngHeaderOnly((root / "huge.png").string(), 60000, 60000);
    // 20000 × 20000 one-bit pixels are 400 megapixels that still compress to a small file.
    writeBlankGrayPng((root / "blank.png").string(), 20000, 20000);
    // Opening a FIFO for reading without O_NONBLOCK blocks until a writer appears; the 20-second
    // bound below requires the sampler to return anyway.
    ASSERT_EQ(::mkfifo((root / "fifo.jpg").c_str(), 0600), 0);
    // The link targets a valid picture yet is expected to give nothing, so the sampler must refuse
    // the symbolic link itself.
    std::filesystem::create_symlink(root / "whole.jpg", root / "link.jpg");
    // A directory carrying a picture extension.
    std::filesystem::create_directory(root / "folder.png");

    // The last name in the list is never created on disk.
    for (const char* name : {"empty.jpg", "text.jpg", "truncated.jpg", "truncated.png", "huge.jpg",
                             "huge.png", "blank.png", "fifo.jpg", "link.jpg", "folder.png", "missing.jpg"}) {
        SCOPED_TRACE(name);
        const auto started = std::chrono::steady_clock::now();
        const auto answer = OCResizeImage::imagePath((root / name).string(), 7, 6);
        EXPECT_TRUE(answer.GRAY.empty());
        EXPECT_TRUE(answer.MEAN.empty());
        // The URL entry point must refuse the same files.
        EXPECT_FALSE(SimilarScanService::getFingerprint(URL::fileURL((root / name).string(), false),
                                                        SimilarScanService::AlgorithmEnum::DHA));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
    // The cap is a parameter: 50,000 pixels refuse what 200 megapixels take.
    kelvra::PictureLimits lowered;
    // whole.jpg and whole.png are 300 × 200 = 60,000 pixels, just over this cap.
    lowered.maxPixels = 50'000;
    for (const char* name : {"whole.jpg", "whole.png"}) {
        EXPECT_TRUE(OCResizeImage::imagePath((root / name).string(), 7, 6, lowered).GRAY.empty()) << name;
        // The same files under the default limits still give all 42 cells.
        EXPECT_EQ(OCResizeImage::imagePath((root / name).string(), 7, 6).GRAY.size(), 42u) << name;
    }
}

TEST(SimilarSampler, TextChunksAreNeverInflated) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "bomb.png").string();
    // The compressed text chunk inflates to 64 MiB, while the image itself is 8 × 8 gray 200.
    writePngWithTextBomb(path, 64u * 1024 * 1024);
    const auto answer = OCResizeImage::imagePath(path, 7, 6);
    ASSERT_EQ(answer.GRAY.size(), 42u);
    // Gray 200 weighs to 60 + 118 + 22 = 200, so the first cell shows the pixels were decoded past
    // the text chunk.
    EXPECT_EQ(answer.GRAY[0], 200);
}

TEST(SimilarFingerprint, RulesOnKnownSamples) {
    // Seven columns and six rows: each row yields six neighbour comparisons, 36 bits in all.
    std::vector<int> flat(42, 120);
    EXPECT_EQ(SimilarScanService::DHAAlgorithm(flat, 7), std::vector<int>(36, 0));
    std::vector<int> falling;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c) falling.push_back(200 - c * 10);
    // Every row falls by 10 from left to right and every bit is 1, while equal neighbours gave 0,
    // so a bit is set only when the left value is strictly greater.
    EXPECT_EQ(SimilarScanService::DHAAlgorithm(falling, 7), std::vector<int>(36, 1));

    // All values equal the mean and no bit is set, so only values above the mean count.
    EXPECT_EQ(SimilarScanService::AHAAlgorithm(36, std::vector<int>(36, 80)), std::vector<int>(36, 0));
    std::vector<int> ramp;
    for (int k = 0; k < 36; ++k) ramp.push_back(k);
    std::vector<int> halves(18, 0);
    halves.insert(halves.end(), 18, 1);
    // For 0 to 35 the mean is 17.5; values 0 to 17 give 0 and 18 to 35 give 1.
    EXPECT_EQ(SimilarScanService::AHAAlgorithm(36, ramp), halves);

    std::vector<int> dcOnly(36, 0);
    dcOnly[0] = 1;
    // A constant 12 × 12 input keeps only the first of the 6 × 6 bits, while an all-zero input
    // sets all 36.
    EXPECT_EQ(SimilarScanService::PHAAlgorithm(std::vector<int>(144, 90), 12, 12, 6), dcOnly);
    EXPECT_EQ(SimilarScanService::PHAAlgorithm(std::vector<int>(144, 0), 12, 12, 6), std::vector<int>(36, 1));
    // 100 values do not fill a 12 × 12 grid, and the result is empty.
    EXPECT_TRUE(SimilarScanService::PHAAlgorithm(std::vector<int>(100, 0), 12, 12, 6).empty());

    // An empty string gives 0; 101101 is 32 + 8 + 4 + 1 = 45.
    for (const auto& [text, value] :
         std::vector<std::pair<std::string, std::int64_t>>{{"", 0}, {"101101", 45}, {"111111", 63}})
        EXPECT_EQ(SimilarScanService::stringBinary2Dec(text), value) << text;
}

TEST(SimilarFingerprint, EntryJoinsSamplerAndRules) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "pattern.png").string();
    writePng(path, 70, 48, pattern);
    using Algorithm = SimilarScanService::AlgorithmEnum;
    const auto dha = SimilarScanService::getFingerprint(URL::fileURL(path, false), Algorithm::DHA);
    ASSERT_TRUE(dha);
    // The result unpacks as bits, the gray grid and the mean grid.
    const auto& [fingerprint, gray, mean] = *dha;
    // For DHA the second element is the full 7 × 6 gray grid.
    EXPECT_EQ(gray, boxAverage(70, 48, pattern, 7, 6).gray);
    EXPECT_EQ(mean.size(), 42u);
    EXPECT_EQ(fingerprint, SimilarScanService::DHAAlgorithm(gray, 7));
    ASSERT_EQ(fingerprint.size(), 36u);

    const auto aha = SimilarScanService::getFingerprint(URL::fileURL(path, false), Algorithm::AHA);
    ASSERT_TRUE(aha);
    // For AHA the second element holds 36 values, and the bits are AHAAlgorithm over them.
    EXPECT_EQ(std::get<1>(*aha).size(), 36u);
    EXPECT_EQ(std::get<0>(*aha), SimilarScanService::AHAAlgorithm(36, std::get<1>(*aha)));
    const auto pha = SimilarScanService::getFingerprint(URL::fileURL(path, false), Algorithm::PHA);
    ASSERT_TRUE(pha);
    // PHA works on 144 values, a 12 × 12 grid, and still yields 36 bits.
    EXPECT_EQ(std::get<1>(*pha).size(), 144u);
    EXPECT_EQ(std::get<0>(*pha).size(), 36u);
}
