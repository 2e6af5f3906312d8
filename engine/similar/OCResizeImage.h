#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/similar/PictureDecoder.h"

namespace kelvra {

// The sampler's answer: gray and mean samples of the grid, row-major from the top row. Both lists
// are empty when the picture cannot be read.
struct SampleAnswer {
    std::vector<std::int32_t> GRAY;
    std::vector<std::int32_t> MEAN;
};

// Draws a picture into a grid of a few pixels and reads its samples.
class OCResizeImage {
public:
    // The first image of the file, without orientation, stretched over the whole grid: each cell is
    // the area average of the picture's premultiplied RGB over the cell (transparent parts count as
    // black). gray = trunc(0.3·R) + trunc(0.59·G) + trunc(0.11·B), mean = (R + G + B) div 3.
    static SampleAnswer imagePath(const std::string& path, int imageWidth, int imageHeight,
                                  const PictureLimits& limits = {});
};

}  // namespace kelvra
