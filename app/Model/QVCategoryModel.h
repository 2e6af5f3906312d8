#pragma once

#include "engine/core/CategoryInformation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The screens' handle on one category of scan results: its identity for lists and sets (the
// category's hashValueString), a loading flag and the check-state writes over its tree. Does no
// locking: callers keep views off the tree while a write runs.
class QVCategoryModel {
public:
    explicit QVCategoryModel(kelvra::CategoryInformationPtr categoryInformation);
    virtual ~QVCategoryModel() = default;

    double id;  // seconds since 1970 when the node was built; not part of the identity
    kelvra::CategoryInformationPtr categoryInformation;
    bool isLoading = false;

    bool isRemoved() const { return categoryInformation->size == 0; }

    // Ticks (true) or unticks the category and the eligible files of the first two levels: a file
    // is eligible when its state is 0 or more and its size is not 0. Nothing happens for a category
    // of size 0 or in a state below -1.
    virtual void changeCheckState(bool state);
    // Writes the state to the category and every file at every depth, unconditionally.
    virtual void changeCheckState(std::int64_t newValue);
    void changeCheckState(int newValue) { changeCheckState(static_cast<std::int64_t>(newValue)); }
    // Writes the state to the category and to the trees of its top-level entries that have children.
    virtual void changePrivacyCheckState(std::int64_t newValue);

    // Every file of the list and all their descendants, each before its children.
    static void recursive(const std::vector<kelvra::FileInformationPtr>& children, std::int64_t state);
    // The same over `children` in place; returns the list.
    static std::vector<kelvra::FileInformationPtr>& recursiveInPlace(
        std::vector<kelvra::FileInformationPtr>& children, std::int64_t state);

    bool operator==(const QVCategoryModel& other) const {
        return categoryInformation->hashValueString == other.categoryInformation->hashValueString;
    }
    std::size_t hashValue() const { return std::hash<std::string>{}(categoryInformation->hashValueString); }

    // For sets and maps of shared nodes, by the identity above.
    struct PtrHash {
        std::size_t operator()(const std::shared_ptr<QVCategoryModel>& node) const {
            return node ? node->hashValue() : 0;
        }
    };
    struct PtrEqual {
        bool operator()(const std::shared_ptr<QVCategoryModel>& a,
                        const std::shared_ptr<QVCategoryModel>& b) const {
            return a && b ? *a == *b : a == b;
        }
    };
};

using QVCategoryModelPtr = std::shared_ptr<QVCategoryModel>;
