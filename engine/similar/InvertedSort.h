#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/similar/SimilarNode.h"

namespace kelvra {

// An inverted index over fingerprint records: each fingerprint cut into four bands, each record
// filed under its band values; candidates share at least three band keys. One caller at a time.
class InvertedSort {
public:
    using Candidates = std::unordered_map<SimilarNodePtr, std::vector<SimilarNodePtr>, SimilarNode::PtrHash,
                                          SimilarNode::PtrEqual>;

    // Band key (lower-case hexadecimal band value) → records filed under it, in filing order.
    std::unordered_map<std::string, std::vector<SimilarNodePtr>> hashDict;

    std::int64_t stringBinary2Dec(const std::string& num) const;
    // Files every record under its four band keys and appends the keys to its fingerIndex.
    void buildIndex(const std::vector<SimilarNodePtr>& similarNodes);
    // For each searched record with candidates, the records sharing more than two of its keys
    // (counted with repeats), itself included.
    Candidates search(const std::vector<SimilarNodePtr>& searchNodes) const;
};

}  // namespace kelvra
