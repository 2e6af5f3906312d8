/*
 * Builds and queries a four-band inverted index over fingerprint records. buildIndex cuts each
 * fingerprint into four equal runs of digits and turns each run into a hexadecimal key through
 * SimilarScanService::stringBinary2Dec. It files the record under that key in hashDict and also
 * appends the key to the record's own fingerIndex. search walks a record's fingerIndex, looks each
 * key up in hashDict and counts how often each filed record turns up. buildIndex must run first,
 * because search reads both fingerIndex and hashDict.
 */
#include "engine/similar/InvertedSort.h"

#include <cstdio>

#include "engine/similar/SimilarScanService.h"

namespace kelvra {

std::int64_t InvertedSort::stringBinary2Dec(const std::string& num) const {
    return SimilarScanService::stringBinary2Dec(num);
}

void InvertedSort::buildIndex(const std::vector<SimilarNodePtr>& similarNodes) {
    for (const auto& node : similarNodes) {
        // Integer division: 64 positions give bands of 16 each, and any remainder past four full
        // bands is left out of every key.
        const std::size_t length = node->fingerprint.size() / 4;
        for (std::size_t band = 0; band < 4; ++band) {
            std::string digits;
            for (std::size_t k = band * length; k < band * length + length; ++k)
                digits += std::to_string(node->fingerprint[k]);
            char key[32];
            std::snprintf(key, sizeof key, "%llx",
                          static_cast<unsigned long long>(SimilarScanService::stringBinary2Dec(digits)));
            // A record whose bands repeat a value is filed twice under that key, and search counts
            // both filings.
            hashDict[key].push_back(node);
            node->fingerIndex.emplace_back(key);
        }
    }
}

InvertedSort::Candidates InvertedSort::search(const std::vector<SimilarNodePtr>& searchNodes) const {
    Candidates result;
    for (const auto& node : searchNodes) {
        // Counted in first-seen order, so the candidate lists come out in a fixed order.
        std::vector<std::pair<SimilarNodePtr, int>> counts;
        std::unordered_map<SimilarNodePtr, std::size_t, SimilarNode::PtrHash, SimilarNode::PtrEqual> slot;
        for (const auto& key : node->fingerIndex) {
            auto found = hashDict.find(key);
            if (found == hashDict.end()) continue;
            for (const auto& other : found->second) {
                auto [at, inserted] = slot.emplace(other, counts.size());
                if (inserted)
                    counts.emplace_back(other, 1);
                else
                    ++counts[at->second].second;
            }
        }
        // More than two hits means at least three shared keys. A record that was indexed hits
        // itself on each of its own keys, so it lists itself.
        for (const auto& [other, count] : counts)
            if (count > 2) result[node].push_back(other);
    }
    return result;
}

}  // namespace kelvra
