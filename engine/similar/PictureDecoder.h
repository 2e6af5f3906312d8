#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvra {

// Bounds for decoding files that may be hostile. A header whose pixel count exceeds `maxPixels` is
// refused before any pixel buffer exists; progressive JPEG buffers are held under `maxJpegMemory`.
struct PictureLimits {
    std::uint64_t maxPixels = 200'000'000;
    long maxJpegMemory = 48L * 1024 * 1024;
    int maxJpegScans = 500;
    std::uint32_t maxPngSide = 1'000'000;
    std::size_t maxPngChunkBytes = 8 * 1024 * 1024;
    std::uint32_t maxPngCachedChunks = 128;
};

// Decodes the first image of a JPEG or PNG file, chosen by its magic bytes (never its name), into
// 8-bit RGBA that is not premultiplied. Only regular files are opened, without following a link and
// without waiting on a pipe. Pixels arrive in runs: the pixels of row y at columns x0, x0 + step,
// x0 + 2·step, … (step 1 except for the passes of an interlaced PNG); every pixel arrives once.
class PictureDecoder {
public:
    enum class Format { None, JPEG, PNG };

    struct Sink {
        // The decoded size, once, before any pixel; false refuses the picture.
        std::function<bool(int width, int height)> begin;
        std::function<void(int y, int x0, int step, int count, const std::uint8_t* rgba)> pixels;
    };

    // The format of the bytes at the start of a file.
    static Format sniff(const std::uint8_t* bytes, std::size_t size);
    static Format sniffFile(const std::string& path);

    // Decodes at the smallest JPEG scale (1/8, 1/4, 1/2, 1) that still gives at least
    // minWidth × minHeight pixels; PNG always at full size. False when the file is not a regular
    // file, not a JPEG or PNG, damaged, truncated, or beyond the limits.
    static bool decode(const std::string& path, int minWidth, int minHeight, const Sink& sink,
                       const PictureLimits& limits = {});

    // The whole picture as rows of RGBA; empty when it cannot be decoded.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
        bool empty() const { return rgba.empty(); }
    };
    static Image decodeImage(const std::string& path, int minWidth, int minHeight,
                             const PictureLimits& limits = {});
};

}  // namespace kelvra
