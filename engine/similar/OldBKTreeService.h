#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kelvra {

// A BK-tree over fingerprints whose entries are names (picture paths). A query collects the
// entries of every node within a threshold and marks those nodes, so no later query collects them.
class OldBKTreeService {
public:
    class OldNode {
    public:
        OldNode(std::vector<int> term, std::string name);

        std::vector<int> value;
        std::string name;
        std::vector<std::string> sameName;  // further entries with this fingerprint, in put order
        std::map<int, std::unique_ptr<OldNode>> children;
        bool hasChoose = false;

        void add(const std::vector<int>& term, const std::string& name);
        void query(const std::vector<int>& term, const std::string& name, int threshold,
                   std::vector<std::string>& results);
    };

    std::unique_ptr<OldNode> root;
    int count = 0;

    void put(const std::vector<int>& term, const std::string& name);
    // The entries of every not yet collected node within `threshold` of `term`, in the order
    // collected (a node's name, then its sameName), each once.
    std::vector<std::string> query(const std::vector<int>& term, const std::string& name, int threshold);
    void nodeCount(const OldNode& node);

    static std::tuple<int, int, int> calculateHamming(const std::vector<int>& pic1,
                                                      const std::vector<int>& pic2);
    // Entries put in the map's order.
    static std::unique_ptr<OldBKTreeService> mkBKTree(const std::map<std::string, std::vector<int>>& elems);
};

}  // namespace kelvra
