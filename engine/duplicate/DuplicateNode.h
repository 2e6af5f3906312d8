#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FileInformation.h"
#include "engine/duplicate/DuplicateFolderInfo.h"

namespace kelvra {

// One folder or file node of a folder tree: its paths, the files found equal to it and its
// children. Nodes own their children and their folder record; there are no back links.
class DuplicateNode {
public:
    DuplicateNode(std::int64_t nodeDeep, std::int64_t nodePropertyValue, std::int64_t fileOrFolderNode,
                  std::vector<std::string> folderPaths, std::vector<std::string> filePaths);

    std::int64_t nodeDeep;
    std::int64_t nodePropertyValue;
    std::int64_t fileOrFolderNode;
    std::vector<std::string> folderPaths;
    std::vector<std::string> filePaths;
    std::vector<FileInformationPtr> sameFiles;
    std::map<std::string, std::shared_ptr<DuplicateNode>> childrenNode;
    std::shared_ptr<DuplicateFolderInfo> folderInfo;

    // The lower-case MD5 of the texts sorted greatest first and joined: the same for any order.
    static std::string calculationDistanceString(std::vector<std::string> folderStrs);
    // Tree building is not done through nodes; kept as the empty step it is.
    static void inputNode(const std::shared_ptr<DuplicateNode>& node, const FileInformationPtr& fileInfo,
                          const std::string& folderPaths, const std::string& md5String);
};

}  // namespace kelvra
