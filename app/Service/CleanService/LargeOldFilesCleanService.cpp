/*
 * Prepares the large-and-old clean. setCleanData() takes the nonempty groups with a nonzero state
 * and the files of "All" with a nonzero state, then logs their size. The base's startClean() then
 * reaches callEngine(), which passes the whole kept category to the engine entry.
 */
#include "Service/CleanService/LargeOldFilesCleanService.h"

#include "engine/clean/CleanService.h"

LargeOldFilesCleanService& LargeOldFilesCleanService::shared() {
    static auto* instance = new LargeOldFilesCleanService();
    return *instance;
}

LargeOldFilesCleanService::LargeOldFilesCleanService()
    : RootCleanService("Large&OldFiles CleaningSize: ", "Large And Old File Clean"),
      cleanEntry(&kelvra::CleanService::cleanLargeAndOldCategorys) {}

void LargeOldFilesCleanService::setCleanData(const kelvra::CategoryInformationPtr& cleanData) {
    preClean();
    preCleanData = cleanData;
    // Without data or a group list the call stops here, before any file is taken or the size is
    // logged.
    if (!cleanData || !cleanData->childrenCateogry) return;
    for (const auto& category : *cleanData->childrenCateogry) {
        if (category->state.load() != 0 && category->size != 0) cleaningCategory.push_back(category);
    }
    for (const auto& file : cleanData->childrens) {
        if (file->state.load() != 0) takeFile(file);
    }
    logCleaningSize("setCleanData(cleanData:)");
}

void LargeOldFilesCleanService::callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) {
    if (!preCleanData) {
        finishService->allFinish({}, 0, {}, 0, "");
        return;
    }
    cleanEntry(preCleanData, kelvra::CleanServiceType::LargeAndOldFile, std::move(finishService));
}
