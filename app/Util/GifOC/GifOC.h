#pragma once

#include <cstdint>
#include <memory>

#include "kit/GifView.h"

// Holds an animated picture and sets how many times it plays: the count is kept on the picture itself,
// so every view showing it plays that many loops (0: without end).
class GifOC {
public:
    GifOC() = default;
    explicit GifOC(std::shared_ptr<kit::GifImage> image) : image(std::move(image)) {}

    std::shared_ptr<kit::GifImage> image;

    // Answers the held picture; one without GIF data is left as it is.
    std::shared_ptr<kit::GifImage> changeLoopCount(std::int32_t count);
};
