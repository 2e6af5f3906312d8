#pragma once

#include <string>

#include "engine/core/FileInformation.h"

namespace kelvra {

// A tree that would collect nodes by content digest. The scan confirms folders by key instead, so
// its operations are empty.
class DuplicateFileTree {
public:
    void addNode(const std::string& md5String, const FileInformationPtr& fileInfo);
    void tree();
};

}  // namespace kelvra
