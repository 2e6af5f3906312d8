/*
 * Defines both tree operations as no-ops that ignore their arguments.
 */
#include "engine/duplicate/DuplicateFileTree.h"

namespace kelvra {

void DuplicateFileTree::addNode(const std::string&, const FileInformationPtr&) {}

void DuplicateFileTree::tree() {}

}  // namespace kelvra
