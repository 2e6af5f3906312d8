#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/CategoryInformation.h"

namespace kelvra {

class ModuleInformation;
using ModuleInformationPtr = std::shared_ptr<ModuleInformation>;

// One feature of a module; the unit a scan entry fills in. moduleInfo is weak: whoever needs the
// module keeps the module list that the catalogue reader returned.
class FeatureInformation {
public:
    FeatureInformation(std::int64_t finderID, std::int64_t state, ImageName icon, std::string title,
                       std::string description, std::vector<CategoryInformationPtr> categoryInfo,
                       const ModuleInformationPtr& moduleInfo, std::any attachInfomation)
        : finderID(finderID),
          state(state),
          icon(std::move(icon)),
          title(std::move(title)),
          description(std::move(description)),
          categoryInfo(std::move(categoryInfo)),
          moduleInfo(moduleInfo),
          attachInfomation(std::move(attachInfomation)) {}
    FeatureInformation(const FeatureInformation&) = delete;
    FeatureInformation& operator=(const FeatureInformation&) = delete;

    std::int64_t finderID;
    std::atomic<std::int64_t> state;
    ImageName icon;
    std::string title;
    std::string description;
    std::vector<CategoryInformationPtr> categoryInfo;
    std::weak_ptr<ModuleInformation> moduleInfo;
    std::any attachInfomation;
};

}  // namespace kelvra
