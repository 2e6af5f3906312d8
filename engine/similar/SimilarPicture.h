#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/similar/PictureDecoder.h"
#include "platform/foundation/URL.h"

namespace kelvra {

class SimilarPicture;
using SimilarPicturePtr = std::shared_ptr<SimilarPicture>;

// A small picture in memory: a size in points and a bitmap of RGBA (not premultiplied) or gray
// bytes. Drawing happens at backing scale 2, so a picture of w × h points drawn anew has 2w × 2h
// pixels.
class SimilarPicture {
public:
    enum class BitmapFileType { TIFF, BMP, GIF, JPEG, PNG, JPEG2000 };
    static constexpr double kBackingScale = 2.0;

    struct Bitmap {
        int width = 0;
        int height = 0;
        int channels = 4;  // 4: RGBA, 1: gray
        std::vector<std::uint8_t> bytes;
    };

    // A decoded picture file whose point size is its pixel size; nothing when it cannot be read.
    static SimilarPicturePtr load(const platform::foundation::URL& url, const PictureLimits& limits = {});

    SimilarPicture(double width, double height, Bitmap bitmap);

    double width() const { return width_; }
    double height() const { return height_; }

    // The picture's bitmap.
    std::optional<Bitmap> CGImage() const;
    // A gray copy of the same size.
    SimilarPicturePtr grayData() const;
    // The bitmap encoded as JPEG or PNG; nothing for the other types, which have no codec here.
    std::optional<std::vector<std::uint8_t>> getTypeData(BitmapFileType type) const;
    // The bytes of the bitmap's first plane, rows of width × channels bytes; the type plays no part.
    std::optional<std::vector<std::uint8_t>> getArray(BitmapFileType type) const;
    // The whole picture drawn over a transparent canvas of width × height points, aspect not kept.
    SimilarPicturePtr resize(double width, double height) const;

private:
    double width_;
    double height_;
    Bitmap bitmap_;
};

}  // namespace kelvra
