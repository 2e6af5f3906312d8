#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/similar/PictureDecoder.h"
#include "platform/foundation/URL.h"

namespace kelvra {

// Shrinks one picture with a separable Lanczos-3 filter and reads it back as gray values. There is
// no GPU compute to count on here: the device is an opaque handle and the work runs on the CPU,
// on the calling thread.
class NewMetalScaleImageService {
public:
    struct Device {};
    using DevicePtr = std::shared_ptr<Device>;
    static DevicePtr systemDefaultDevice();

    struct Size {
        double width = 0;
        double height = 0;
    };
    // RGBA8, rows from row 0, not premultiplied.
    struct Texture {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
    };
    struct ScaleTransform {
        double scaleX = 1;
        double scaleY = 1;
        double translateX = 0;
        double translateY = 0;
    };

    // Loads the picture at once (decoded as the sampler decodes, under the same limits); a picture
    // that cannot be loaded leaves every getGray() empty.
    NewMetalScaleImageService(DevicePtr device, platform::foundation::URL imageURL, Size outputSize,
                              const PictureLimits& limits = {});

    // One value per pixel of the scaled picture, row by row: trunc(0.3·R + 0.59·G + 0.11·B) in
    // single precision. Nothing without a picture or for an empty output size.
    std::optional<std::vector<int>> getGray() const;

    static ScaleTransform scaleTransform(const Texture& from, const Texture& to);

private:
    void configure(const PictureLimits& limits);
    std::optional<Texture> scaleImage() const;

    platform::foundation::URL imageURL_;
    DevicePtr device_;
    Size outputSize_;
    bool commandQueue_ = false;
    std::optional<Texture> originalTexture_;
};

}  // namespace kelvra
