/*
 * Builds nodes and the order-independent digest of a set of folder texts. The node-filling step
 * does nothing.
 */
#include "engine/duplicate/DuplicateNode.h"

#include <algorithm>
#include <functional>

#include "engine/core/StringExtension.h"

namespace kelvra {

// Each node gets its own fresh, empty DuplicateFolderInfo. The path lists are moved in.
DuplicateNode::DuplicateNode(std::int64_t nodeDeep, std::int64_t nodePropertyValue, std::int64_t fileOrFolderNode,
                             std::vector<std::string> folderPaths, std::vector<std::string> filePaths)
    : nodeDeep(nodeDeep),
      nodePropertyValue(nodePropertyValue),
      fileOrFolderNode(fileOrFolderNode),
      folderPaths(std::move(folderPaths)),
      filePaths(std::move(filePaths)),
      folderInfo(std::make_shared<DuplicateFolderInfo>()) {}

// Takes the list by value, so sorting leaves the caller's list alone. For example, {"a", "c", "b"}
// is joined as "cba" before hashing.
std::string DuplicateNode::calculationDistanceString(std::vector<std::string> folderStrs) {
    std::sort(folderStrs.begin(), folderStrs.end(), std::greater<>());
    std::string joined;
    for (const auto& text : folderStrs) joined += text;
    return md5(joined);
}

// Ignores every argument.
void DuplicateNode::inputNode(const std::shared_ptr<DuplicateNode>&, const FileInformationPtr&, const std::string&,
                              const std::string&) {}

}  // namespace kelvra
