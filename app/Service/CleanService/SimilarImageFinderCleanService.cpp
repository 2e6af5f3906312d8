/*
 * Prepares the similar-image clean. setCleanData() keeps the first model's category and counts the
 * pictures in state exactly 1 within its groups that take part. canStartClean() refuses a start
 * when nothing is kept. callEngine() hands the whole category to the engine entry with the Similar
 * type.
 */
#include "Service/CleanService/SimilarImageFinderCleanService.h"

#include "Util/LogService.h"
#include "engine/clean/CleanService.h"

SimilarCleanService& SimilarCleanService::shared() {
    static auto* instance = new SimilarCleanService();
    return *instance;
}

SimilarCleanService::SimilarCleanService()
    : RootCleanService("SimilarImageFinder CleaningSize: ", "Similar Image Finder Clean"),
      cleanEntry(&kelvra::CleanService::cleanDuplicateAndSimilarCategorys) {}

void SimilarCleanService::preClean() {
    RootCleanService::preClean();
    // Also forgets the kept category, so a setCleanData() that returns early leaves
    // canStartClean() refusing.
    preCleanData = nullptr;
    cleaningGroups.clear();
}

void SimilarCleanService::setCleanData(const std::vector<QVCategoryModelPtr>& cleanData) {
    preClean();
    // Only the first model is read. An empty list or a null first model returns before logging and
    // leaves no data.
    if (cleanData.empty() || !cleanData.front()) return;
    preCleanData = cleanData.front()->categoryInformation;
    for (const auto& group : preCleanData->childrens) {
        if (group->state == 0) continue;
        cleaningGroups.push_back(group);
        for (const auto& picture : group->childrens) {
            if (picture->state == 1) takeFile(picture);
        }
    }
    logCleaningSize("setCleanData(cleanData:)");
}

bool SimilarCleanService::canStartClean() const {
    if (!preCleanData) {
        LOG_ERROR("All Category is Nil");
        return false;
    }
    return true;
}

void SimilarCleanService::callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) {
    cleanEntry(preCleanData, kelvra::CleanServiceType::Similar, std::move(finishService));
}
