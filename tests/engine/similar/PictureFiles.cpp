/*
 * Writes the synthetic pictures the similar-picture tests read: PNG files through libpng, JPEG
 * files through libjpeg, and hand-assembled byte streams for blank, header-only and
 * compressed-text cases. The hand-built PNGs go through appendChunk, which frames each chunk with
 * a big-endian length and a zlib CRC-32 over type and data. boxAverage computes the reference grid
 * by supersampling the same pixel function the writers draw from, so tests compare a decoded file
 * against its source picture. readFile and writeFile move whole byte vectors to and from disk.
 */
#include "PictureFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace similartest {

namespace {

// Writes four bytes, most significant first: 0x01020304 becomes 01 02 03 04, the order PNG uses
// for lengths and dimensions.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// type must point at four characters; exactly four are copied.
void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The CRC covers type and data but not the length, so it is computed over body.
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

std::vector<std::uint8_t> pngSignature() {
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

// Builds the 13-byte IHDR payload: width, height, bit depth and colour type, then zero
// compression, filter and interlace methods.
std::vector<std::uint8_t> ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                               std::uint8_t colorType) {
    std::vector<std::uint8_t> data;
    appendBigEndian(data, width);
    appendBigEndian(data, height);
    data.insert(data.end(), {depth, colorType, 0, 0, 0});
    return data;
}

std::vector<std::uint8_t> deflateAll(const std::vector<std::uint8_t>& plain) {
    // compressBound sizes the buffer for the worst case, and compress2 shrinks size to what it
    // used.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> out(size);
    // Level 9 keeps the compressed text as small as zlib allows.
    if (compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9) != Z_OK)
        throw std::runtime_error("deflate");
    out.resize(size);
    return out;
}

}  // namespace

void writePng(const std::string& path, int width, int height, const PixelFunction& pixel,
              PngOptions options) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    using Kind = PngOptions::Kind;
    // Palette is the fallback for any kind not listed.
    const int colorType = options.kind == Kind::RGBA   ? PNG_COLOR_TYPE_RGBA
                          : options.kind == Kind::RGB  ? PNG_COLOR_TYPE_RGB
                          : options.kind == Kind::Gray ? PNG_COLOR_TYPE_GRAY
                                                       : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, width, height, options.bitDepth, colorType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Maps colours to palette indices; the map is ordered, so indices follow the sorted RGBA
    // values, not first appearance.
    std::map<RGBA, int> palette;
    if (options.kind == Kind::Palette) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) palette.emplace(pixel(x, y), 0);
        std::vector<png_color> colors;
        for (auto& [color, index] : palette) {
            index = static_cast<int>(colors.size());
            colors.push_back({color[0], color[1], color[2]});
        }
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    }
    png_write_info(png, info);
    // Palette and Gray both take one sample per pixel.
    const int channels = options.kind == Kind::RGBA ? 4 : options.kind == Kind::RGB ? 3 : 1;
    const int bytesPerSample = options.bitDepth == 16 ? 2 : 1;
    // One buffer per scanline, because png_write_image takes all rows at once.
    std::vector<std::vector<std::uint8_t>> rows(
        height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * channels * bytesPerSample));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA color = pixel(x, y);
            std::vector<int> samples;
            // Gray keeps the red channel only, so gray pictures must pass equal channels.
            if (options.kind == Kind::Palette)
                samples = {palette[color]};
            else if (options.kind == Kind::Gray)
                samples = {color[0]};
            else
                samples = {color[0], color[1], color[2]};
            // Alpha is appended only for RGBA, giving the four samples that channels expects.
            if (options.kind == Kind::RGBA) samples.push_back(color[3]);
            for (int c = 0; c < channels; ++c) {
                std::uint8_t* at =
                    rows[y].data() + (static_cast<std::size_t>(x) * channels + c) * bytesPerSample;
                at[0] = static_cast<std::uint8_t>(samples[c]);
                if (bytesPerSample == 2) at[1] = static_cast<std::uint8_t>(samples[c]);  // 257·v
            }
        }
    }
    std::vector<png_bytep> pointers;
    // The pointers stay valid because rows is never resized after this.
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeJpeg(const std::string& path, int width, int height, const PixelFunction& pixel,
               JpegOptions options) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    using Kind = JpegOptions::Kind;
    cinfo.input_components = options.kind == Kind::Gray ? 1 : options.kind == Kind::CMYK ? 4 : 3;
    cinfo.in_color_space = options.kind == Kind::Gray   ? JCS_GRAYSCALE
                           : options.kind == Kind::CMYK ? JCS_CMYK
                                                        : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it runs after the colour space is set and before
    // quality and progression override its choices.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // Progressive mode replaces the default single scan with a multi-scan script.
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One scanline buffer reused for every row, sized by the component count.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const RGBA color = pixel(x, y);
            if (options.kind == Kind::Gray) {
                // Gray JPEGs take the red channel only.
                row[x] = color[0];
            } else if (options.kind == Kind::CMYK) {
                // Stored inverted with no black, as files with the Adobe marker hold CMYK.
                row[4 * x] = color[0];
                row[4 * x + 1] = color[1];
                row[4 * x + 2] = color[2];
                row[4 * x + 3] = 255;
            } else {
                row[3 * x] = color[0];
                row[3 * x + 1] = color[1];
                row[3 * x + 2] = color[2];
            }
        }
        JSAMPROW pointer = row.data();
        // One row per call; next_scanline advances with each call and ends the loop.
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void writeBlankGrayPng(const std::string& path, int width, int height) {
    // At one bit per pixel a 20000-pixel row needs 2500 bytes plus the filter byte, 2501 in all.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8 + 1;  // filter byte first
    z_stream zs{};
    deflateInit(&zs, 9);
    // The same all-zero row is fed to deflate once per line, so the whole raw image never sits in
    // memory.
    std::vector<std::uint8_t> row(rowBytes, 0), compressed;
    std::vector<std::uint8_t> chunk(1 << 16);
    for (int y = 0; y < height; ++y) {
        zs.next_in = row.data();
        zs.avail_in = static_cast<uInt>(row.size());
        // Only the last row asks deflate to finish the stream; earlier rows let it buffer.
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = chunk.data();
            zs.avail_out = static_cast<uInt>(chunk.size());
            // If deflate fills the 64 KiB output chunk entirely more may be pending, so the loop
            // calls again until space is left over.
            deflate(&zs, flush);
            compressed.insert(compressed.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    std::vector<std::uint8_t> out = pngSignature();
    // Bit depth 1 with colour type 0: one-bit grayscale.
    appendChunk(out, "IHDR", ihdr(width, height, 1, 0));
    appendChunk(out, "IDAT", compressed);
    appendChunk(out, "IEND", {});
    writeFile(path, out);
}

void writePngHeaderOnly(const std::string& path, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = pngSignature();
    // 8-bit colour type 2, truecolour, with no image data or end chunk after the header.
    appendChunk(out, "IHDR", ihdr(width, height, 8, 2));
    writeFile(path, out);
}

void writeJpegHeaderOnly(const std::string& path, std::uint16_t width, std::uint16_t height) {
    // SOI, then a baseline frame header for three components; no tables, no scan.
    std::vector<std::uint8_t> out{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08};
    // Height comes before width, each as two big-endian bytes.
    out.push_back(static_cast<std::uint8_t>(height >> 8));
    out.push_back(static_cast<std::uint8_t>(height));
    out.push_back(static_cast<std::uint8_t>(width >> 8));
    out.push_back(static_cast<std::uint8_t>(width));
    out.insert(out.end(), {0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
    writeFile(path, out);
}

void writePngWithTextBomb(const std::string& path, std::size_t inflatedBytes) {
    std::vector<std::uint8_t> out = pngSignature();
    appendChunk(out, "IHDR", ihdr(8, 8, 8, 0));
    // Keyword Comment, its null terminator, then compression method 0, followed by the deflated
    // text.
    std::vector<std::uint8_t> text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    // A run of one repeated byte deflates to a small fraction of its inflated size.
    const auto bomb = deflateAll(std::vector<std::uint8_t>(inflatedBytes, 'a'));
    text.insert(text.end(), bomb.begin(), bomb.end());
    appendChunk(out, "zTXt", text);
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < 8; ++y) {
        // Each raw row starts with filter byte 0, followed by eight gray samples of 200.
        raw.push_back(0);
        for (int x = 0; x < 8; ++x) raw.push_back(200);
    }
    // The image data follows the text chunk, so a reader must get past the text to reach the
    // pixels.
    appendChunk(out, "IDAT", deflateAll(raw));
    appendChunk(out, "IEND", {});
    writeFile(path, out);
}

Samples boxAverage(int width, int height, const PixelFunction& pixel, int gridWidth, int gridHeight) {
    std::vector<double> sums(static_cast<std::size_t>(gridWidth) * gridHeight * 3, 0.0);
    // Supersampled: each pixel split into 8 × 8 parts placed in the cell under their centre.
    constexpr int parts = 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RGBA color = pixel(x, y);
            // Colours are weighted by alpha, so transparent pixels count as black.
            const double alpha = color[3] / 255.0;
            for (int py = 0; py < parts; ++py)
                for (int px = 0; px < parts; ++px) {
                    // Centre of sub-part (px, py) inside pixel (x, y).
                    const double sx = x + (px + 0.5) / parts, sy = y + (py + 0.5) / parts;
                    // Maps the centre to the cell under it: with 140 pixels over 7 columns,
                    // sub-parts just left of x = 20 fall in column 0 and those just right of it in
                    // column 1.
                    const int cx = static_cast<int>(sx * gridWidth / width),
                              cy = static_cast<int>(sy * gridHeight / height);
                    for (int c = 0; c < 3; ++c)
                        sums[(static_cast<std::size_t>(cy) * gridWidth + cx) * 3 + c] += color[c] * alpha;
                }
        }
    // Every cell gets the same share of sub-parts, 140 × 60 × 64 / 42 = 12800 in the wide test, so
    // each sum divides into a per-channel average.
    const double perCell = static_cast<double>(width) * height * parts * parts / (gridWidth * gridHeight);
    Samples samples;
    for (int cell = 0; cell < gridWidth * gridHeight; ++cell) {
        // Each channel is rounded to an integer before the gray and mean formulas use it.
        const int r = static_cast<int>(std::lround(sums[cell * 3] / perCell));
        const int g = static_cast<int>(std::lround(sums[cell * 3 + 1] / perCell));
        const int b = static_cast<int>(std::lround(sums[cell * 3 + 2] / perCell));
        // Each weighted term is truncated separately: white gives 76 + 150 + 28 = 254, not 255.
        samples.gray.push_back(static_cast<int>(std::trunc(r * 0.3)) +
                               static_cast<int>(std::trunc(g * 0.59)) +
                               static_cast<int>(std::trunc(b * 0.11)));
        // Integer division: (255 + 0 + 0) / 3 = 85.
        samples.mean.push_back((r + g + b) / 3);
    }
    return samples;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Truncates any existing file, so shorter contents leave no old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace similartest
