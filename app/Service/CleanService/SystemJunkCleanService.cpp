/*
 * Prepares the system junk clean from the results screen's nodes. It hands the taken categories to
 * the engine with the Common type and no feature record. After the clean it copies the engine's
 * reported children onto the scan driver's nodes, matched by title.
 */
#include "Service/CleanService/SystemJunkCleanService.h"

#include "Service/ScanService/SystemJunkScanService.h"
#include "engine/clean/CleanService.h"

SystemJunkCleanService& SystemJunkCleanService::shared() {
    static SystemJunkCleanService instance;
    return instance;
}

SystemJunkCleanService::SystemJunkCleanService()
    : RootCleanService("SystemJunk CleaningSize: ", std::nullopt) {}

void SystemJunkCleanService::setCleanData(const std::vector<QVCategoryModelPtr>& cleanData) {
    preClean();
    preCleanData = cleanData;
    for (const auto& node : preCleanData) {
        // Null nodes are skipped here; takeCategory() itself drops null, unticked and empty
        // categories.
        if (node) {
            takeCategory(node->categoryInformation);
        }
    }
    logCleaningSize("setCleanData(cleanData:)");
}

void SystemJunkCleanService::callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) {
    kelvra::CleanService::cleanCategorys(cleaningCategory, kelvra::CleanServiceType::Common,
                                         std::move(finishService), nullptr);
}

void SystemJunkCleanService::refreshAfterClean(
    const std::vector<kelvra::CategoryInformationPtr>& finishCategory) {
    for (const auto& node : SystemJunkScanService::shared().categoryInformationModels) {
        const auto& category = node->categoryInformation;
        for (const auto& finished : finishCategory) {
            if (finished->title == category->title) {
                // When the engine hands back the very node it was given, its children are already
                // current and nothing is copied. A node with no title match keeps its children.
                if (finished != category) {
                    category->childrens = finished->childrens;
                }
                break;
            }
        }
    }
}
