/*
 * Drives the large and old files scan over one record that initData() rebuilds from the
 * catalogue's feature before every start, so an earlier result never shares storage with the next
 * scan. start() records the run in featureProcessObject and hands over to the base. The base calls
 * scanNext(), which passes the record, the bound callbacks and the record-and-size completion to
 * the engine. That completion reaches done() on the main thread. done() takes the record's first
 * category as the result and resets the state of each of its files.
 */
#include "Service/ScanService/LargeOldFilesScanService.h"

#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "engine/junk/LargeAndOldScanService.h"

namespace {

// Copies the category's descriptive fields into a new category with an empty file list, pointing
// at `feature` rather than at the source's feature. Children are handled by freshRecord(), not
// here.
kelvra::CategoryInformationPtr copyCategory(const kelvra::CategoryInformation& source,
                                            const kelvra::FeatureInformationPtr& feature) {
    return std::make_shared<kelvra::CategoryInformation>(
        0, source.finderID(), source.title, source.icon, 0, source.description, source.kind, source.urls,
        std::vector<kelvra::FileInformationPtr>{}, feature, source.attachInfomation, source.levelInt,
        source.needRemoveCategory);
}

}  // namespace

LargeOldFilesScanService& LargeOldFilesScanService::shared() {
    // Allocated on the heap and never deleted, so the base destructor, which unregisters the
    // driver, never runs for this instance.
    static auto* instance = new LargeOldFilesScanService();
    return *instance;
}

LargeOldFilesScanService::LargeOldFilesScanService() = default;

kelvra::FeatureInformationPtr LargeOldFilesScanService::freshRecord(const kelvra::FeatureInformationPtr& catalogue) {
    // A null catalogue field gives a null record. The base's isAvailable() then reports it, and
    // start() ends with scanDone(true) without scanning.
    if (!catalogue) return nullptr;
    // The category list starts empty and is filled below, so that every copied category points at
    // this new feature.
    auto feature = std::make_shared<kelvra::FeatureInformation>(
        catalogue->finderID, catalogue->state, catalogue->icon, catalogue->title, catalogue->description,
        std::vector<kelvra::CategoryInformationPtr>{}, catalogue->moduleInfo.lock(), catalogue->attachInfomation);
    for (const auto& category : catalogue->categoryInfo) {
        auto copy = copyCategory(*category, feature);
        // Children are copied one level deep. Each child points back at the new parent copy, not
        // at the catalogue's category.
        if (category->childrenCateogry) {
            std::vector<kelvra::CategoryInformationPtr> children;
            for (const auto& child : *category->childrenCateogry) {
                auto childCopy = copyCategory(*child, feature);
                childCopy->parentCategory = copy;
                children.push_back(std::move(childCopy));
            }
            copy->childrenCateogry = std::move(children);
        }
        feature->categoryInfo.push_back(std::move(copy));
    }
    return feature;
}

void LargeOldFilesScanService::initData() {
    RootScanService::initData();
    // The record is replaced on every start, so the record behind a shown alllCategoryInformation
    // is not written by the next scan.
    scanModules = {freshRecord(FeatureModuleInfo::shared().largeAndOldFilesModule)};
}

void LargeOldFilesScanService::start() {
    if (isRunning()) return;
    // Recorded before the base starts; emplace replaces the record of any earlier run.
    featureProcessObject.emplace("Large And Old File", "Scan", "Before", 0.0);
    RootScanService::start();
}

void LargeOldFilesScanService::scanNext() {
    scanNextWith([this](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
        // The completion is engineInfoDone(), so done(info, size) below comes through the base's
        // main-queue hop, also after stop().
        kelvra::LargeAndOldFileService::scanLargeAndOldFile(record, "pro", std::move(callbacks.progress),
                                                            std::move(callbacks.showPercent),
                                                            std::move(callbacks.singleDone), engineInfoDone(),
                                                            dispatch);
    });
}

void LargeOldFilesScanService::showPercent(float percent) {
    sendShowPercent(static_cast<double>(percent));
}

void LargeOldFilesScanService::done(const kelvra::FeatureInformationPtr& info, std::int64_t size) {
    // After stop() the previous result stays as it was: the percent is reset to 0 and the scan
    // ends interrupted.
    if (isInterrupt) {
        sendShowPercent(0.0);
        finishScan(true);
        return;
    }
    // The engine's total is set, not added. For example, a completion of 5 000 000 gives the first
    // category and scanedTotalAmount both 5 000 000.
    if (info && !info->categoryInfo.empty()) info->categoryInfo.front()->size = size;
    scanedTotalAmount = size;
    // Read from currentModule, which scanNextWith() set to the single record. It is null when that
    // record has no categories.
    alllCategoryInformation =
        currentModule && !currentModule->categoryInfo.empty() ? currentModule->categoryInfo.front() : nullptr;
    if (alllCategoryInformation) {
        // Each found file gets state 0, so the new result starts with nothing ticked.
        for (const auto& file : alllCategoryInformation->childrens) file->state.store(0);
    }
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(false);
}
