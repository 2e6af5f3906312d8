#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/FileInformation.h"
#include "platform/foundation/URL.h"

namespace kelvra {

class FeatureInformation;
using FeatureInformationPtr = std::shared_ptr<FeatureInformation>;

// One category of a feature: its rule folders, its records and, for grouped results, sub-categories.
// Child lists are strong; featureInfo and parentCategory are weak so a dropped tree is freed.
class CategoryInformation {
public:
    CategoryInformation(std::int64_t state, std::int64_t finderID, std::string title, ImageName icon,
                        std::int64_t size, std::string description, std::int64_t kind,
                        std::vector<platform::foundation::URL> urls, std::vector<FileInformationPtr> childrens,
                        const FeatureInformationPtr& featureInfo, std::any attachInfomation, std::int64_t levelInt,
                        bool needRemoveCategory);
    CategoryInformation(const CategoryInformation&) = delete;
    CategoryInformation& operator=(const CategoryInformation&) = delete;

    std::int64_t finderID() const { return finderID_; }
    // Every assignment, also of the same value, re-derives hashValueString from the current fields.
    void setFinderID(std::int64_t value);

    std::atomic<std::int64_t> state;  // 0 off, 1 on, -1 mixed; ticked by the screens
    std::string title;
    ImageName icon;
    std::int64_t size;
    std::string description;
    std::int64_t kind;  // a CategoryInfomationKind raw value
    std::vector<platform::foundation::URL> urls;
    std::vector<FileInformationPtr> childrens;
    std::weak_ptr<FeatureInformation> featureInfo;
    std::any attachInfomation;
    // Upper-case MD5 of "finderID:kind:size:[url, url]:childCount", as of the last finderID assignment.
    std::string hashValueString;
    std::int64_t levelInt;
    bool needRemoveCategory;
    std::optional<std::vector<CategoryInformationPtr>> childrenCateogry;
    std::weak_ptr<CategoryInformation> parentCategory;

    // The text the identity digest is taken of.
    std::string identityText() const;

private:
    std::int64_t finderID_;
};

}  // namespace kelvra
