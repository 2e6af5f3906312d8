/*
 * Sets the loop count on the held picture when it has data.
 */
#include "Util/GifOC/GifOC.h"

std::shared_ptr<kit::GifImage> GifOC::changeLoopCount(std::int32_t count) {
    if (image && !image->data.isEmpty()) image->loopCount = count;
    return image;
}
