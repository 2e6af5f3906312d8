#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvra {

class DuplicateNode;

// Folders and the nodes found under them, for comparing folders as trees.
class DuplicateFolderInfo {
public:
    std::vector<std::string> rootPath;
    std::map<std::string, std::pair<std::int64_t, std::vector<std::shared_ptr<DuplicateNode>>>> foldersAndNodesInfo;

    // How far apart two folder names are: the difference of the sums of their ASCII codes.
    static std::int64_t calculateValue(const std::string& folder, const std::string& folder2);
};

}  // namespace kelvra
