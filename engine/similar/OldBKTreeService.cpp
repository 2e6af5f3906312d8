/*
 * Builds a BK-tree of fingerprints keyed by Hamming distance, with paths as entries. put walks
 * down from the root, following the child at each distance, until it finds a free slot or a node
 * at distance zero. query searches only children whose key lies within the threshold of the node's
 * own distance and collects the matching entries. It marks each collected node with hasChoose, so
 * later queries pass over that node's entries.
 */
#include "engine/similar/OldBKTreeService.h"

#include <algorithm>

#include "engine/similar/SimilarNode.h"

namespace kelvra {

OldBKTreeService::OldNode::OldNode(std::vector<int> term, std::string name)
    : value(std::move(term)), name(std::move(name)) {}

void OldBKTreeService::OldNode::add(const std::vector<int>& term, const std::string& entry) {
    OldNode* node = this;
    for (;;) {
        // Only the first element of the tuple is used; calculateHamming always sets the other two
        // to 0.
        const int distance = std::get<0>(calculateHamming(node->value, term));
        if (distance == 0) {
            // Only the same entry is skipped: a path that merely lies inside another one
            // (/a/b.jpg under /x/a/b.jpg) is a real copy.
            if (node->name != entry &&
                std::find(node->sameName.begin(), node->sameName.end(), entry) == node->sameName.end())
                node->sameName.push_back(entry);
            return;
        }
        // operator[] creates an empty slot at this distance, which the next step fills if it is
        // new.
        auto& child = node->children[distance];
        if (!child) {
            child = std::make_unique<OldNode>(term, entry);
            return;
        }
        node = child.get();
    }
}

void OldBKTreeService::OldNode::query(const std::vector<int>& term, const std::string& entry, int threshold,
                                      std::vector<std::string>& results) {
    const int distance = std::get<0>(calculateHamming(value, term));
    // A marked node is not collected again, but its subtree is still searched.
    if (distance <= threshold && !hasChoose) {
        auto collect = [&results](const std::string& text) {
            if (std::find(results.begin(), results.end(), text) == results.end()) results.push_back(text);
        };
        collect(name);
        for (const auto& other : sameName) collect(other);
        hasChoose = true;
    }
    // By the triangle inequality, a match within threshold of term can only sit under a key within
    // threshold of distance. No child sits at key 0, so the lower bound is at least 1. For
    // example, distance 5 with threshold 2 searches keys 3 to 7.
    const int lower = std::max(1, distance - threshold), upper = distance + threshold;
    for (int key = lower; key <= upper; ++key) {
        auto found = children.find(key);
        if (found != children.end()) found->second->query(term, entry, threshold, results);
    }
}

void OldBKTreeService::put(const std::vector<int>& term, const std::string& name) {
    if (!root)
        root = std::make_unique<OldNode>(term, name);
    else
        root->add(term, name);
}

std::vector<std::string> OldBKTreeService::query(const std::vector<int>& term, const std::string& name,
                                                 int threshold) {
    std::vector<std::string> results;
    if (root) root->query(term, name, threshold, results);
    return results;
}

void OldBKTreeService::nodeCount(const OldNode& node) {
    // count accumulates across calls, and nothing here resets it.
    if (node.children.empty()) {
        count += static_cast<int>(node.sameName.size());
        return;
    }
    for (const auto& [distance, child] : node.children) {
        count += static_cast<int>(child->sameName.size()) + 1;
        nodeCount(*child);
    }
}

std::tuple<int, int, int> OldBKTreeService::calculateHamming(const std::vector<int>& pic1,
                                                             const std::vector<int>& pic2) {
    return {SimilarNode::calculateHamming(pic1, pic2), 0, 0};
}

std::unique_ptr<OldBKTreeService> OldBKTreeService::mkBKTree(
    const std::map<std::string, std::vector<int>>& elems) {
    auto tree = std::make_unique<OldBKTreeService>();
    // std::map iterates in key order, so entries are put in path order. The first path with a
    // given fingerprint becomes the node's name.
    for (const auto& [entry, fingerprint] : elems) tree->put(fingerprint, entry);
    return tree;
}

}  // namespace kelvra
