/*
 * Samples a picture into a tiny grid. PictureDecoder feeds decoded rows through a sink into an
 * AreaAverager sized to the grid. Each averaged cell then yields one gray sample and one mean
 * sample.
 */
#include "engine/similar/OCResizeImage.h"

#include <cmath>

#include "engine/similar/AreaAverager.h"

namespace kelvra {

SampleAnswer OCResizeImage::imagePath(const std::string& path, int imageWidth, int imageHeight,
                                      const PictureLimits& limits) {
    SampleAnswer answer;
    // A grid without cells, or an empty path, returns both lists empty without decoding anything.
    if (imageWidth <= 0 || imageHeight <= 0 || path.empty()) return answer;
    AreaAverager averager(imageWidth, imageHeight);
    PictureDecoder::Sink sink;
    sink.begin = [&averager](int width, int height) { return averager.begin(width, height); };
    sink.pixels = [&averager](int y, int x0, int step, int count, const std::uint8_t* rgba) {
        averager.add(y, x0, step, count, rgba);
    };
    // A failed decode also returns both lists empty.
    if (!PictureDecoder::decode(path, imageWidth, imageHeight, sink, limits)) return answer;

    const std::vector<std::uint8_t> cells = averager.cells();
    for (std::size_t cell = 0; cell < cells.size() / 4; ++cell) {
        const int r = cells[4 * cell], g = cells[4 * cell + 1], b = cells[4 * cell + 2];
        // Each channel is truncated on its own before the sum, so the gray value can fall below
        // the truncated weighted sum.
        answer.GRAY.push_back(static_cast<std::int32_t>(std::trunc(r * 0.3)) +
                              static_cast<std::int32_t>(std::trunc(g * 0.59)) +
                              static_cast<std::int32_t>(std::trunc(b * 0.11)));
        // Integer division: R, G, B of 10, 10, 11 give a mean of 10.
        answer.MEAN.push_back((r + g + b) / 3);
    }
    return answer;
}

}  // namespace kelvra
