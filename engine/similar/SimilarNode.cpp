/*
 * Arranges fingerprint records as a BK-tree whose edges are the count of differing fingerprint
 * positions. addChildren walks down the edge equal to the distance from each visited record, until
 * it finds a free edge or an equal fingerprint. searchSimilar and searchDuplicate walk the same
 * edges to collect records, and the flags they set make later searches of the same tree skip a
 * record already taken. operator== and hash serve PtrHash and PtrEqual for hashed containers of
 * record pointers.
 */
#include "engine/similar/SimilarNode.h"

#include <algorithm>
#include <functional>

namespace kelvra {

namespace {

void combine(std::size_t& seed, std::size_t value) {
    // Each value is mixed into the seed in turn, so the result depends on the order of the values.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

SimilarNode::SimilarNode(platform::foundation::URL url, std::string name, std::vector<int> fingerprint,
                         std::vector<int> grayData, std::vector<int> meanData)
    : url(std::move(url)),
      name(std::move(name)),
      fingerprint(std::move(fingerprint)),
      grayData(std::move(grayData)),
      meanData(std::move(meanData)) {}

int SimilarNode::calculateHamming(const std::vector<int>& pic1, const std::vector<int>& pic2) {
    int count = 0;
    // Only the shorter length is compared, so a longer tail is not counted: [1,0,1] against [1,1]
    // gives 1.
    const std::size_t length = std::min(pic1.size(), pic2.size());
    for (std::size_t i = 0; i < length; ++i)
        if (pic1[i] != pic2[i]) ++count;
    return count;
}

// For example, with root A, a record B at distance 3 becomes childrenDict[3]. A later record C at
// distance 3 from A is sent to B, and if C is at distance 2 from B it becomes B.childrenDict[2].
void SimilarNode::addChildren(const SimilarNodePtr& childrenNode, bool& isSameItem) {
    SimilarNode* tree = this;
    for (;;) {
        const int distance = calculateHamming(childrenNode->fingerprint, tree->fingerprint);
        if (distance == 0) {
            tree->childrens.push_back(childrenNode);
            // isSameItem is only ever set to true here, so the caller must clear it first.
            isSameItem = true;
            return;
        }
        auto found = tree->childrenDict.find(distance);
        if (found == tree->childrenDict.end()) {
            tree->childrenDict.emplace(distance, childrenNode);
            return;
        }
        tree = found->second.get();
    }
}

void SimilarNode::searchSimilar(const SimilarNode& node, int threshold,
                                std::vector<SimilarNodePtr>& results) {
    const int distance = calculateHamming(fingerprint, node.fingerprint);
    // A record is taken only while unflagged, and its equal-fingerprint records are added just
    // before it.
    if (distance <= threshold && !similarHadChoose) {
        for (const auto& child : childrens) {
            child->similarHadChoose = true;
            results.push_back(child);
        }
        results.push_back(shared_from_this());
        similarHadChoose = true;
    }
    // Every record under key k is at distance k from this one, so only keys within threshold of
    // `distance` can hold a match.
    const int lower = std::max(1, distance - threshold), upper = distance + threshold;
    // The descent continues even when this record matched or was already flagged.
    for (int key = lower; key <= upper; ++key) {
        auto found = childrenDict.find(key);
        if (found != childrenDict.end()) found->second->searchSimilar(node, threshold, results);
    }
}

// A record with node's fingerprint can only sit below the edge equal to the distance from the
// current record, so a single path is followed.
void SimilarNode::searchDuplicate(const SimilarNode& node, std::vector<SimilarNodePtr>& results) {
    SimilarNode* tree = this;
    for (;;) {
        const int distance = calculateHamming(tree->fingerprint, node.fingerprint);
        if (distance == 0) {
            // A flagged match adds nothing, and the search still stops there.
            if (!tree->duplicateHadChoose) {
                for (const auto& child : tree->childrens) {
                    child->duplicateHadChoose = true;
                    results.push_back(child);
                }
                results.push_back(tree->shared_from_this());
                tree->duplicateHadChoose = true;
            }
            return;
        }
        auto found = tree->childrenDict.find(distance);
        if (found == tree->childrenDict.end()) return;
        tree = found->second.get();
    }
}

// The fingerprint and mean samples play no part in equality.
bool SimilarNode::operator==(const SimilarNode& other) const {
    return grayData == other.grayData && url == other.url && name == other.name;
}

std::size_t SimilarNode::hash() const {
    std::size_t seed = 0;
    // The hash mixes the gray samples, then the fingerprint, then the URL, then the name.
    for (int value : grayData) combine(seed, std::hash<int>()(value));
    for (int value : fingerprint) combine(seed, std::hash<int>()(value));
    combine(seed, std::hash<platform::foundation::URL>()(url));
    combine(seed, std::hash<std::string>()(name));
    return seed;
}

}  // namespace kelvra
