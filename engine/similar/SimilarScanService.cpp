/*
 * Computes picture fingerprints and a few small steps for the scans. getFingerprint asks
 * OCResizeImage for gray and mean samples of a small grid and passes the gray samples to one of
 * three hashes. These are a neighbour-difference hash, an above-average hash, and a DCT hash that
 * keeps the low-frequency corner. getPHashFingerprint builds the DCT hash through SimilarPicture's
 * resize and gray copy instead. stopSimilar and guardedMerge serve the grouping code.
 */
#include "engine/similar/SimilarScanService.h"

#include <cmath>
#include <numbers>

#include "engine/core/LogService.h"
#include "engine/similar/OCResizeImage.h"
#include "engine/similar/SimilarPicture.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

std::optional<SimilarScanService::Fingerprint> SimilarScanService::getFingerprint(
    const URL& inputImg, AlgorithmEnum algorithmEnum, const PictureLimits& limits) {
    int width = 12, height = 12;
    // DHA reads one more column than it outputs: a 7 × 6 grid gives 42 samples. Skipping indexes
    // 7, 14, 21, 28 and 35 leaves 36 neighbour comparisons.
    if (algorithmEnum == AlgorithmEnum::DHA) width = 7, height = 6;
    if (algorithmEnum == AlgorithmEnum::AHA) width = 6, height = 6;
    const SampleAnswer answer = OCResizeImage::imagePath(inputImg.path(), width, height, limits);
    // An empty gray answer stands for an unreadable picture.
    if (answer.GRAY.empty()) return std::nullopt;
    std::vector<int> gray(answer.GRAY.begin(), answer.GRAY.end());
    std::vector<int> mean(answer.MEAN.begin(), answer.MEAN.end());
    std::vector<int> fingerprint;
    switch (algorithmEnum) {
        case AlgorithmEnum::DHA:
            fingerprint = DHAAlgorithm(gray, 7);
            break;
        case AlgorithmEnum::AHA:
            // The sample count, 36 here, is the divisor for the average.
            fingerprint = AHAAlgorithm(static_cast<int>(gray.size()), gray);
            break;
        case AlgorithmEnum::PHA:
            // Reads 12 × 12 samples and keeps the 6 × 6 lowest frequencies as 36 bits.
            fingerprint = PHAAlgorithm(gray, 12, 12, 6);
            break;
    }
    return Fingerprint{std::move(fingerprint), std::move(gray), std::move(mean)};
}

std::vector<int> SimilarScanService::DHAAlgorithm(const std::vector<int>& data, int skipValue) {
    std::vector<int> fingerprint;
    for (std::size_t i = 1; i < data.size(); ++i) {
        // Skipping each index that is a multiple of skipValue drops the comparison of a row's
        // first sample with the previous row's last sample, for rows skipValue wide. A skipValue
        // of 0 skips nothing.
        if (skipValue != 0 && i % static_cast<std::size_t>(skipValue) == 0) continue;
        fingerprint.push_back(data[i] < data[i - 1] ? 1 : 0);
    }
    return fingerprint;
}

std::vector<int> SimilarScanService::AHAAlgorithm(int arrayLength, const std::vector<int>& data) {
    if (arrayLength == 0) return {};
    long long sum = 0;
    for (int value : data) sum += value;
    // The average is truncated toward zero: samples summing to 1000 over 36 give 27, and a sample
    // of exactly 27 then gives 0.
    const auto average = static_cast<long long>(std::trunc(static_cast<double>(sum) / arrayLength));
    std::vector<int> fingerprint;
    fingerprint.reserve(data.size());
    for (int value : data) fingerprint.push_back(value > average ? 1 : 0);
    return fingerprint;
}

std::vector<int> SimilarScanService::PHAAlgorithm(const std::vector<int>& sourceData, int width, int height,
                                                  int fingerprintSize) {
    // The coefficient index u·W + v and the sample index x·W + y both assume a square grid.
    if (width <= 0 || height <= 0 || fingerprintSize <= 0 || fingerprintSize > width ||
        fingerprintSize > height || sourceData.size() < static_cast<std::size_t>(width - 1) * width + height)
        return {};
    // The guard requires data up to index (W−1)·W + H − 1, the largest one read. For 12 × 12 that
    // means at least 144 samples.
    const double pi = std::numbers::pi;
    std::vector<double> coefficients(static_cast<std::size_t>(width) * height, 0.0);
    // A plain 2-D DCT-II without normalisation factors. Every coefficient sums over every sample,
    // which is 144 × 144 = 20736 products for 12 × 12.
    for (int u = 0; u < width; ++u)
        for (int v = 0; v < height; ++v) {
            double sum = 0.0;
            for (int x = 0; x < width; ++x)
                for (int y = 0; y < height; ++y)
                    sum += (sourceData[static_cast<std::size_t>(x) * width + y] *
                            std::cos(((x + 0.5) * pi * u) / width)) *
                           std::cos(((y + 0.5) * pi * v) / height);
            coefficients[static_cast<std::size_t>(u) * width + v] = sum;
        }
    double total = 0.0;
    for (int u = 0; u < fingerprintSize; ++u)
        for (int v = 0; v < fingerprintSize; ++v)
            total += coefficients[static_cast<std::size_t>(u) * width + v];
    // The mean covers only the kept corner, including the DC coefficient; a coefficient equal to
    // the mean gives 1.
    const double mean = total / (fingerprintSize * fingerprintSize);
    std::vector<int> fingerprint;
    for (int u = 0; u < fingerprintSize; ++u)
        for (int v = 0; v < fingerprintSize; ++v)
            fingerprint.push_back(coefficients[static_cast<std::size_t>(u) * width + v] < mean ? 0 : 1);
    return fingerprint;
}

std::int64_t SimilarScanService::stringBinary2Dec(const std::string& num) {
    std::int64_t value = 0;
    // Each character is taken as a binary digit, most significant first, so "101" gives 5.
    for (char digit : num) value = 2 * value + (digit - '0');
    return value;
}

std::optional<std::vector<int>> SimilarScanService::getPHashFingerprint(const URL& inputImg, int row,
                                                                        int column, int fingerprintSize) {
    auto picture = SimilarPicture::load(inputImg);
    if (!picture) return std::nullopt;
    // Halving row and column gives row/2 × column/2 points. At backing scale 2 that is row ×
    // column pixels, so 32 × 32 becomes 16 × 16 points drawn as 32 × 32 pixels.
    auto shrunk = picture->resize(static_cast<double>(row) / 2, static_cast<double>(column) / 2);
    if (!shrunk) return std::nullopt;
    auto gray = shrunk->grayData();
    if (!gray) return std::nullopt;
    using Type = SimilarPicture::BitmapFileType;
    const std::string extension = inputImg.pathExtension();
    std::optional<Type> type;
    if (extension == "jpeg" || extension == "jpg") type = Type::JPEG;
    if (extension == "png") type = Type::PNG;
    if (extension == "tiff") type = Type::TIFF;
    // Only the extension picks the type, and getArray does not use it. "JPG" or "heic" still end
    // with nothing here.
    if (!type) return std::nullopt;
    auto bytes = gray->getArray(*type);
    if (!bytes) return std::nullopt;
    // A bitmap shorter than the DCT reads gives no hash.
    auto fingerprint =
        PHAAlgorithm(std::vector<int>(bytes->begin(), bytes->end()), row, column, fingerprintSize);
    if (fingerprint.empty()) return std::nullopt;
    return fingerprint;
}

void SimilarScanService::stopSimilar(const SimilarScanRunPtr& run, const DoneCallback& done) {
    LogService::shard().log(LogService::LogLevel::Info, "SimilarScanService stopSimilar Supend");
    // The total is 0. finish does nothing for a superseded run or one whose done already came.
    run->finish(done, 0);
}

void SimilarScanService::guardedMerge(const SerialQueue& serialQueue, std::function<void()> block) {
    // The block is shared so the guarded run and the outcome handler call the same callable. The
    // handler runs it again only when the outcome is not SUCCESS.
    auto shared = std::make_shared<std::function<void()>>(std::move(block));
    serialQueue->globalThrowFailSafetyRunRetrying(
        [shared] { (*shared)(); },
        [shared](threadloom::JThreadSatefy::THREADRUNERROR outcome) {
            if (outcome != threadloom::JThreadSatefy::THREADRUNERROR::SUCCESS) (*shared)();
        });
}

URLResourceKeySet SimilarScanService::pictureKeys() {
    return {URLResourceKey::LocalizedName, URLResourceKey::FileSize, URLResourceKey::EffectiveIcon,
            URLResourceKey::IsDirectory, URLResourceKey::IsPackage};
}

}  // namespace kelvra
