#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"

namespace kelvra {

class SimilarNode;
using SimilarNodePtr = std::shared_ptr<SimilarNode>;

// The fingerprint record of one picture. Records are shared by reference and touched by one thread
// at a time: the scan's serial queue, or the grouping that owns them. Made with make_shared only.
class SimilarNode : public std::enable_shared_from_this<SimilarNode> {
public:
    SimilarNode(platform::foundation::URL url, std::string name, std::vector<int> fingerprint,
                std::vector<int> grayData, std::vector<int> meanData);

    platform::foundation::URL url;
    std::string name;  // the picture's key in the scan's picture table
    std::vector<int> fingerprint;
    std::vector<int> grayData;
    std::vector<int> meanData;
    bool similarHadChoose = false;
    bool duplicateHadChoose = false;
    std::map<int, SimilarNodePtr> childrenDict;  // BK-tree children by fingerprint distance
    std::vector<SimilarNodePtr> childrens;       // records with an equal fingerprint
    std::vector<std::string> fingerIndex;
    std::vector<std::vector<int>> cutArray;

    // Positions of pic1 at which pic2 differs; pic2 must be at least as long.
    static int calculateHamming(const std::vector<int>& pic1, const std::vector<int>& pic2);
    // Files `childrenNode` below this tree record; sets isSameItem when it joins an equal fingerprint.
    void addChildren(const SimilarNodePtr& childrenNode, bool& isSameItem);
    // Adds every unflagged tree record of this subtree within `threshold` of node's fingerprint,
    // with its equal-fingerprint records, and flags them. Each record is added once (flags).
    void searchSimilar(const SimilarNode& node, int threshold, std::vector<SimilarNodePtr>& results);
    // Adds the unflagged tree record with node's fingerprint, with its equal-fingerprint records.
    void searchDuplicate(const SimilarNode& node, std::vector<SimilarNodePtr>& results);

    // Equal: gray samples, URL and name; nothing else counts.
    bool operator==(const SimilarNode& other) const;
    std::size_t hash() const;

    struct PtrHash {
        std::size_t operator()(const SimilarNodePtr& node) const { return node ? node->hash() : 0; }
    };
    struct PtrEqual {
        bool operator()(const SimilarNodePtr& a, const SimilarNodePtr& b) const {
            return a && b ? *a == *b : a == b;
        }
    };
};

}  // namespace kelvra
