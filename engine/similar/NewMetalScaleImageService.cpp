/*
 * Scales a decoded RGBA picture on the CPU with a separable Lanczos-3 filter and reduces the
 * result to gray values. The constructor decodes the picture once through PictureDecoder.
 * scaleImage precomputes a contribution table for each axis. It filters every source row
 * horizontally into a float buffer, then filters the columns of that buffer vertically into bytes.
 * getGray runs the whole scale again on every call and keeps nothing between calls.
 */
#include "engine/similar/NewMetalScaleImageService.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvra {

namespace {

double lanczos3(double x) {
    x = std::fabs(x);
    // Avoids the 0/0 at the centre, where the kernel's limit is 1.
    if (x < 1e-12) return 1.0;
    // The Lanczos-3 kernel is zero from distance 3 outward.
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    // This is 3·sin(πx)·sin(πx/3)/(πx)², the sinc product written out with a = 3.
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// For each output index, the source indexes and normalised weights that make it.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<double> weights;  // `support` slots per output index
    int support = 0;
};

Contributions contributions(int source, int output, double scale) {
    Contributions result;
    // Shrinking widens the filter so every source pixel contributes.
    const double filterScale = std::min(scale, 1.0);
    // Shrinking to half (scale 0.5) gives a radius of 6 source pixels, so the support is 2·6+1 =
    // 13 slots per output index.
    const double radius = 3.0 / filterScale;
    result.support = static_cast<int>(std::ceil(radius)) * 2 + 1;
    result.first.resize(output);
    result.count.resize(output);
    result.weights.assign(static_cast<std::size_t>(output) * result.support, 0.0);
    for (int o = 0; o < output; ++o) {
        // Maps the output pixel centre back into source coordinates. At scale 0.5, output 0 lands
        // at 0.5 and output 1 at 2.5.
        const double center = (o + 0.5) / scale - 0.5;
        // Taps are clipped to the source edges, so border outputs get fewer taps. The
        // renormalisation below makes their weights sum to 1 again.
        const int from = std::max(0, static_cast<int>(std::floor(center - radius)));
        const int to = std::min(source - 1, static_cast<int>(std::ceil(center + radius)));
        double total = 0;
        int n = 0;
        // The check n < support keeps the taps within the slots reserved for this output index.
        for (int i = from; i <= to && n < result.support; ++i, ++n) {
            const double weight = lanczos3((i - center) * filterScale);
            result.weights[static_cast<std::size_t>(o) * result.support + n] = weight;
            total += weight;
        }
        // Normalising keeps flat colour flat. If the taps cancel to a zero total, the weights are
        // left as they are.
        if (total != 0)
            for (int k = 0; k < n; ++k)
                result.weights[static_cast<std::size_t>(o) * result.support + k] /= total;
        result.first[o] = from;
        result.count[o] = n;
    }
    return result;
}

}  // namespace

NewMetalScaleImageService::DevicePtr NewMetalScaleImageService::systemDefaultDevice() {
    // One shared handle for the whole process, created on the first call.
    static const DevicePtr device = std::make_shared<Device>();
    return device;
}

NewMetalScaleImageService::NewMetalScaleImageService(DevicePtr device, platform::foundation::URL imageURL,
                                                     Size outputSize, const PictureLimits& limits)
    : imageURL_(std::move(imageURL)), device_(std::move(device)), outputSize_(outputSize) {
    configure(limits);
}

void NewMetalScaleImageService::configure(const PictureLimits& limits) {
    // This flag only records that a device was given; scaleImage returns nothing without one.
    commandQueue_ = device_ != nullptr;
    const auto wanted = [](double value) {
        // Sizes become decode hints between 1 and 65535. NaN, infinity and values below 1 become
        // 1.
        return std::isfinite(value) && value >= 1 ? static_cast<int>(std::min(value, 65535.0)) : 1;
    };
    PictureDecoder::Image image = PictureDecoder::decodeImage(imageURL_.path(), wanted(outputSize_.width),
                                                              wanted(outputSize_.height), limits);
    // An empty decode leaves originalTexture_ unset, and every later scale then returns nothing.
    if (!image.empty()) originalTexture_ = Texture{image.width, image.height, std::move(image.rgba)};
}

NewMetalScaleImageService::ScaleTransform NewMetalScaleImageService::scaleTransform(const Texture& from,
                                                                                    const Texture& to) {
    ScaleTransform transform;
    // Scale is output size over source size, so it is below 1 when shrinking. The translation
    // comes out as 0 up to rounding, because to.width equals from.width·scaleX.
    transform.scaleX = static_cast<double>(to.width) / from.width;
    transform.scaleY = static_cast<double>(to.height) / from.height;
    transform.translateX = (to.width - from.width * transform.scaleX) / 2;
    transform.translateY = (to.height - from.height * transform.scaleY) / 2;
    return transform;
}

std::optional<NewMetalScaleImageService::Texture> NewMetalScaleImageService::scaleImage() const {
    const auto inRange = [](double value) {
        // Rejects NaN, infinity and sizes too large for an int. Values between −1 and 1 pass this
        // check but truncate to 0, which the next check turns away.
        return std::isfinite(value) && value < std::numeric_limits<int>::max() && value > -1;
    };
    if (!inRange(outputSize_.width) || !inRange(outputSize_.height)) return std::nullopt;
    const int width = static_cast<int>(outputSize_.width), height = static_cast<int>(outputSize_.height);
    if (!originalTexture_ || !commandQueue_ || width <= 0 || height <= 0) return std::nullopt;
    const Texture& source = *originalTexture_;
    Texture target{width, height, {}};
    const ScaleTransform transform = scaleTransform(source, target);
    const Contributions across = contributions(source.width, width, transform.scaleX);
    const Contributions down = contributions(source.height, height, transform.scaleY);

    // Horizontal pass into floats, then the vertical pass into bytes, clamped after overshoot.
    std::vector<float> rows(static_cast<std::size_t>(width) * source.height * 4);
    // The intermediate buffer has the output width but the source height, so each source row is
    // filtered exactly once.
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* in = source.rgba.data() + static_cast<std::size_t>(y) * source.width * 4;
        float* out = rows.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < across.count[x]; ++k) {
                const double weight = across.weights[static_cast<std::size_t>(x) * across.support + k];
                // first[x] + k stays inside the row because contributions clipped the taps to the
                // source width.
                const std::uint8_t* pixel = in + static_cast<std::size_t>(across.first[x] + k) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += weight * pixel[c];
            }
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<float>(sum[c]);
        }
    }
    target.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < down.count[y]; ++k) {
                const double weight = down.weights[static_cast<std::size_t>(y) * down.support + k];
                const float* pixel =
                    rows.data() + (static_cast<std::size_t>(down.first[y] + k) * width + x) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += weight * pixel[c];
            }
            for (int c = 0; c < 4; ++c)
                target.rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    return target;
}

std::optional<std::vector<int>> NewMetalScaleImageService::getGray() const {
    auto texture = scaleImage();
    if (!texture) return std::nullopt;
    std::vector<int> gray;
    gray.reserve(texture->rgba.size() / 4);
    // Each group of four bytes is one pixel; the alpha byte is skipped.
    for (std::size_t i = 0; i + 3 < texture->rgba.size(); i += 4) {
        const float red = static_cast<float>(texture->rgba[i]) * 0.3f;
        const float green = static_cast<float>(texture->rgba[i + 1]) * 0.59f;
        const float blue = static_cast<float>(texture->rgba[i + 2]) * 0.11f;
        const float sum = red + green + blue;
        // This truncates toward zero, so a sum of 127.9 gives 127.
        gray.push_back(static_cast<int>(std::trunc(sum)));
    }
    return gray;
}

}  // namespace kelvra
