/*
 * Writes check states over a category's tree. Ticking uses a guarded write over two levels; an
 * explicit state is written recursively without conditions; the privacy variant skips top-level
 * entries that have no children.
 */
#include "Model/QVCategoryModel.h"

#include <chrono>

namespace {

bool eligible(const kelvra::FileInformation& file) {
    return file.state >= 0 && file.size != 0;
}

}  // namespace

QVCategoryModel::QVCategoryModel(kelvra::CategoryInformationPtr categoryInformation)
    : id(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()),
      categoryInformation(std::move(categoryInformation)) {}

void QVCategoryModel::changeCheckState(bool state) {
    const std::int64_t s = state ? 1 : 0;
    auto& category = *categoryInformation;
    // The category is guarded only below -1, so a mixed category can be ticked, while each file
    // needs a state of 0 or more.
    if (category.state < -1 || category.size == 0) {
        return;
    }
    category.state = s;
    for (const auto& file : category.childrens) {
        // An ineligible file is skipped together with its children, even eligible ones.
        if (!eligible(*file)) {
            continue;
        }
        file->state = s;
        for (const auto& child : file->childrens) {
            if (eligible(*child)) {
                child->state = s;
            }
        }
    }
}

void QVCategoryModel::changeCheckState(std::int64_t newValue) {
    categoryInformation->state = newValue;
    recursive(categoryInformation->childrens, newValue);
}

void QVCategoryModel::changePrivacyCheckState(std::int64_t newValue) {
    categoryInformation->state = newValue;
    std::vector<kelvra::FileInformationPtr> withChildren;
    for (const auto& entry : categoryInformation->childrens) {
        // Entries without children keep their state; entries with children are written along with
        // their whole trees.
        if (!entry->childrens.empty()) {
            withChildren.push_back(entry);
        }
    }
    recursive(withChildren, newValue);
}

void QVCategoryModel::recursive(const std::vector<kelvra::FileInformationPtr>& children, std::int64_t state) {
    for (const auto& file : children) {
        file->state = state;
        // Depth first, each parent before its children; the recursion goes as deep as the tree.
        recursive(file->childrens, state);
    }
}

std::vector<kelvra::FileInformationPtr>& QVCategoryModel::recursiveInPlace(
    std::vector<kelvra::FileInformationPtr>& children, std::int64_t state) {
    for (const auto& file : children) {
        file->state = state;
        recursiveInPlace(file->childrens, state);
    }
    return children;
}
