/*
 * Sums the codes that asciiValues gives for each name and returns the absolute difference, so
 * names with the same codes in any order score 0.
 */
#include "engine/duplicate/DuplicateFolderInfo.h"

#include <cstdlib>

#include "engine/core/StringExtension.h"

namespace kelvra {

namespace {

std::int64_t asciiSum(const std::string& text) {
    std::int64_t sum = 0;
    for (std::uint8_t code : asciiValues(text)) sum += code;
    return sum;
}

}  // namespace

std::int64_t DuplicateFolderInfo::calculateValue(const std::string& folder, const std::string& folder2) {
    return std::llabs(asciiSum(folder) - asciiSum(folder2));
}

}  // namespace kelvra
