/*
 * Turns the duplicate finder's ticked results into a clean request. setCleanData resets through
 * preClean, then collects the kinds involved, the ticked copies and the groups cleaned whole.
 * callEngine hands the whole result to the engine's duplicate clean. refreshAfterClean then gives
 * the first returned category back to the scan service as its result and its published models.
 */
#include "Service/CleanService/DuplicateFinderCleanService.h"

#include "Service/ScanService/DuplicateFinderScanSerive.h"
#include "Util/LogService.h"
#include "engine/clean/CleanService.h"

DuplicateFinderCleanService& DuplicateFinderCleanService::shared() {
    // Made once on first use and never deleted.
    static auto* instance = new DuplicateFinderCleanService();
    return *instance;
}

DuplicateFinderCleanService::DuplicateFinderCleanService()
    : RootCleanService("DuplicateFinder CleaningSize: ", "Duplicates Finder Clean"),
      cleanEntry(&kelvra::CleanService::cleanDuplicateAndSimilarCategorys) {}

void DuplicateFinderCleanService::preClean() {
    RootCleanService::preClean();
    fullGroups.clear();
}

void DuplicateFinderCleanService::setCleanData(const kelvra::CategoryInformationPtr& cleanData) {
    preClean();
    preCleanData = cleanData;
    if (!cleanData || !cleanData->childrenCateogry) return;
    for (const auto& kind : *cleanData->childrenCateogry) {
        for (const auto& group : kind->childrens) {
            // A kind is listed once, at its first group whose state is not 0.
            if (group->state.load() != 0) {
                cleaningCategory.push_back(kind);
                break;
            }
        }
    }
    for (const auto& group : cleanData->childrens) {
        if (group->state.load() == 0) continue;
        std::size_t ticked = 0;
        for (const auto& copy : group->childrens) {
            // Only copies in state 1 are taken; mixed (-1) ones are not.
            if (copy->state.load() != 1) continue;
            takeFile(copy);
            ++ticked;
        }
        // Example: a group whose 3 copies are all ticked counts as full even in state -1. An empty
        // group is full only in state 1.
        const bool everyCopy = !group->childrens.empty() && ticked == group->childrens.size();
        if (group->state.load() == 1 || everyCopy) fullGroups.push_back(group);
    }
    logCleaningSize("setCleanData(cleanData:)");
}

void DuplicateFinderCleanService::callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) {
    if (!preCleanData) {
        LOG_ERROR_AT("startClean()", "AllCategory is Nil!");
        // Reports an empty finish instead of calling the engine.
        finishService->allFinish({}, 0, {}, 0, "");
        return;
    }
    cleanEntry(preCleanData, kelvra::CleanServiceType::Duplicate, std::move(finishService));
}

void DuplicateFinderCleanService::refreshAfterClean(const std::vector<kelvra::CategoryInformationPtr>& finishCategory) {
    // Only the first category is used; an empty list leaves the scan results as they were.
    if (finishCategory.empty() || !finishCategory.front()) return;
    auto& scanner = DuplicateFinderScanSerive::shared();
    scanner.scanResult = finishCategory.front();
    scanner.categoryInformationModels = DuplicateFinderScanSerive::publishable(finishCategory.front());
}
