#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "engine/similar/SimilarNode.h"

namespace kelvra {

// A BK-tree of fingerprint records, and the distance measures between integer lists.
class BKTreeService {
public:
    SimilarNodePtr root;
    int count = 0;

    // True when the record joined an equal fingerprint's record; false when it became the root or
    // a new tree record.
    bool put(const SimilarNodePtr& node);

    // Positions i of pic1 at which pic1[i] and pic2[i] differ by more than `thresold`.
    static int calculateGrayHamming(const std::vector<int>& pic1, const std::vector<int>& pic2, int thresold);
    // (|m1 − m2|, m1, m2) of the truncated means; both lists non-empty.
    static std::tuple<int, int, int> calculateMean(const std::vector<int>& pic1,
                                                   const std::vector<int>& pic2);
    // The same over the leftmost `height` values of each of the first `width` rows of `width` values.
    static std::tuple<int, int, int> calculateLeft(const std::vector<int>& pic1, const std::vector<int>& pic2,
                                                   int width, int height);
    // One lower-case hexadecimal number per whole group of four values, read as binary digits.
    static std::string getHashString(const std::vector<int>& fingerprint);
};

}  // namespace kelvra
