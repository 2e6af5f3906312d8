/*
 * Keeps a BK-tree of fingerprint records and the comparisons used on integer fingerprints:
 * counting positions that differ beyond a tolerance, comparing whole and partial means, and
 * writing a fingerprint as hexadecimal. put hands insertion to the root's addChildren, which
 * reports through `same` whether an equal record was met. count is never changed here.
 */
#include "engine/similar/BKTreeService.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/similar/SimilarScanService.h"

namespace kelvra {

bool BKTreeService::put(const SimilarNodePtr& node) {
    bool same = false;
    // The first record becomes the root and put returns false.
    if (!root)
        root = node;
    else
        root->addChildren(node, same);
    return same;
}

int BKTreeService::calculateGrayHamming(const std::vector<int>& pic1, const std::vector<int>& pic2,
                                        int thresold) {
    int count = 0;
    // Lists of unequal length are compared only over the shorter; e.g. {10, 50} against {12, 80,
    // 7} with thresold 5 gives 1.
    const std::size_t length = std::min(pic1.size(), pic2.size());
    for (std::size_t i = 0; i < length; ++i)
        if (pic1[i] != pic2[i] && std::abs(pic1[i] - pic2[i]) > thresold) ++count;
    return count;
}

std::tuple<int, int, int> BKTreeService::calculateMean(const std::vector<int>& pic1,
                                                       const std::vector<int>& pic2) {
    if (pic1.empty() || pic2.empty()) return {0, 0, 0};
    long long s1 = 0, s2 = 0;
    for (int value : pic1) s1 += value;
    for (int value : pic2) s2 += value;
    // Integer division truncates, so {1, 2} has mean 1.
    const int m1 = static_cast<int>(s1 / static_cast<long long>(pic1.size()));
    const int m2 = static_cast<int>(s2 / static_cast<long long>(pic2.size()));
    return {std::abs(m1 - m2), m1, m2};
}

std::tuple<int, int, int> BKTreeService::calculateLeft(const std::vector<int>& pic1,
                                                       const std::vector<int>& pic2, int width, int height) {
    if (width < 1 || height < 1) return {0, 0, 0};
    // r runs to width and c to height at index r·width + c; indexes past the list add nothing yet
    // still count in the divisor n. E.g. width 2, height 1 on {4, 6, 8, 10} sums 4 and 8, giving
    // mean 6.
    auto blockSum = [width, height](const std::vector<int>& values) {
        long long sum = 0;
        for (int r = 0; r < width; ++r)
            for (int c = 0; c < height; ++c) {
                const std::size_t at = static_cast<std::size_t>(r) * width + c;
                if (at < values.size()) sum += values[at];
            }
        return sum;
    };
    const long long n = static_cast<long long>(width) * height;
    const int m1 = static_cast<int>(blockSum(pic1) / n), m2 = static_cast<int>(blockSum(pic2) / n);
    return {std::abs(m1 - m2), m1, m2};
}

std::string BKTreeService::getHashString(const std::vector<int>& fingerprint) {
    std::string hash;
    // Values after the last whole group of four are dropped; each group's four values are joined
    // as decimal text for stringBinary2Dec.
    for (std::size_t group = 0; group < fingerprint.size() / 4; ++group) {
        std::string digits;
        for (std::size_t k = 0; k < 4; ++k) digits += std::to_string(fingerprint[4 * group + k]);
        char text[32];
        // %llx writes the group's number in lower case without padding, so groups need not give
        // equal-length text.
        std::snprintf(text, sizeof text, "%llx",
                      static_cast<unsigned long long>(SimilarScanService::stringBinary2Dec(digits)));
        hash += text;
    }
    return hash;
}

}  // namespace kelvra
