#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace similartest {

using RGBA = std::array<std::uint8_t, 4>;
using PixelFunction = std::function<RGBA(int x, int y)>;

struct PngOptions {
    enum class Kind { RGBA, RGB, Gray, Palette };
    Kind kind = Kind::RGB;
    int bitDepth = 8;
    bool interlaced = false;
};

struct JpegOptions {
    enum class Kind { RGB, Gray, CMYK };
    Kind kind = Kind::RGB;
    bool progressive = false;
    int quality = 95;
};

// Writers of test pictures with libpng and libjpeg directly, independent of the code under test.
// Palette PNGs take the colours their pixels use (at most 256).
void writePng(const std::string& path, int width, int height, const PixelFunction& pixel,
              PngOptions options = {});
void writeJpeg(const std::string& path, int width, int height, const PixelFunction& pixel,
               JpegOptions options = {});

// A PNG of one colour without writing every pixel through a function: gray 1-bit rows.
void writeBlankGrayPng(const std::string& path, int width, int height);
// A PNG whose header claims the size and which ends after the header.
void writePngHeaderOnly(const std::string& path, std::uint32_t width, std::uint32_t height);
// A JPEG whose frame header claims the size, with nothing after it.
void writeJpegHeaderOnly(const std::string& path, std::uint16_t width, std::uint16_t height);
// A small valid PNG with a zTXt chunk that inflates to `inflatedBytes`.
void writePngWithTextBomb(const std::string& path, std::size_t inflatedBytes);

// The expected samples of a picture: area average of premultiplied RGB over a W × H grid, then
// the sampler's gray and mean formulas.
struct Samples {
    std::vector<int> gray;
    std::vector<int> mean;
};
Samples boxAverage(int width, int height, const PixelFunction& pixel, int gridWidth, int gridHeight);

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace similartest
