/*
 * Drives the duplicate scan of the chosen folders through the shared scan base. initData()
 * installs the module and the kind titles, and start() records the progress stage before the base
 * starts. scanNext() hands the folders and callbacks to the engine, reading the size floor from
 * preferences first. done() either resets after a stop or stores the result category, stripped of
 * its "File" kind, and builds the screen nodes.
 */
#include "Service/ScanService/DuplicateFinderScanSerive.h"

#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "Util/LogService.h"
#include "Util/PreferenceService.h"
#include "engine/duplicate/DuplicateScanService.h"

#include <algorithm>

DuplicateFinderScanSerive& DuplicateFinderScanSerive::shared() {
    // Heap-allocated and never deleted, so the instance outlives static destruction at exit.
    static auto* instance = new DuplicateFinderScanSerive();
    return *instance;
}

DuplicateFinderScanSerive::DuplicateFinderScanSerive() = default;

const std::map<std::int64_t, std::string>& DuplicateFinderScanSerive::kindTitles() {
    using Kind = kelvra::DuplicateScanService::DuplicateKind;
    // Built once on first call and shared by every later call.
    static const std::map<std::int64_t, std::string> titles{
        {static_cast<std::int64_t>(Kind::File), "File"},         {static_cast<std::int64_t>(Kind::Folder), "Folder"},
        {static_cast<std::int64_t>(Kind::Document), "Document"}, {static_cast<std::int64_t>(Kind::Media), "Media"},
        {static_cast<std::int64_t>(Kind::Picture), "Picture"},   {static_cast<std::int64_t>(Kind::Other), "Other"},
        {static_cast<std::int64_t>(Kind::Archive), "Archive"}};
    return titles;
}

void DuplicateFinderScanSerive::setScanPaths(std::vector<platform::foundation::URL> paths) {
    scanPaths = std::move(paths);
}

void DuplicateFinderScanSerive::initData() {
    currentIndex = 0;
    categoryInformationModels.clear();
    scanModules = {FeatureModuleInfo::shared().duplicateFinderModule};
    auto titles = kelvra::DuplicateScanService::childrenCateogryDict();
    // Merges rather than replaces: engine entries for other kinds stay, and these seven titles
    // overwrite their keys.
    for (const auto& [kind, title] : kindTitles()) titles[kind] = title;
    kelvra::DuplicateScanService::setChildrenCateogryDict(std::move(titles));
}

void DuplicateFinderScanSerive::start() {
    if (isRunning()) return;
    // The progress record is replaced at each accepted start, before the base begins the run.
    featureProcessObject.emplace("Duplicates Finder", "Scan", "Before", 0.0);
    RootScanService::start();
}

void DuplicateFinderScanSerive::scanNext() {
    scanNextWith([this](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
        // The floor is read at every start, so a changed preference applies to the next scan.
        kelvra::DuplicateScanService::setLimitSize(PreferenceService::getDuplicate());
        // The callbacks are moved into the engine, so each start hands over its own set.
        kelvra::DuplicateScanService::scanDuplicate(record, scanPaths, "pro", std::move(callbacks.progress),
                                                    std::move(callbacks.showPercent),
                                                    std::move(callbacks.singleDone), engineInfoDone(), dispatch);
    });
}

void DuplicateFinderScanSerive::showPercent(float percent) {
    sendShowPercent(static_cast<double>(percent));
}

void DuplicateFinderScanSerive::stopScan() {
    // No module is set before the first start, so there is nothing to stop.
    if (!currentModule) return;
    stop();
}

std::vector<QVCategoryModelPtr> DuplicateFinderScanSerive::publishable(const kelvra::CategoryInformationPtr& result) {
    std::vector<QVCategoryModelPtr> models;
    if (!result) return models;
    if (result->childrenCateogry) {
        auto& children = *result->childrenCateogry;
        // Edits the engine's result in place. Null children are kept, since the predicate is false
        // for them. For example, children [File, Picture, Media] give the nodes [result, Picture,
        // Media].
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [](const kelvra::CategoryInformationPtr& child) {
                                          return child && child->title == "File";
                                      }),
                       children.end());
    }
    models.push_back(std::make_shared<QVCategoryModel>(result));
    if (result->childrenCateogry) {
        for (const auto& child : *result->childrenCateogry) models.push_back(std::make_shared<QVCategoryModel>(child));
    }
    return models;
}

void DuplicateFinderScanSerive::done(const kelvra::FeatureInformationPtr& info, std::int64_t size) {
    // A stopped run reports 0 and finishes as interrupted. The earlier scan result is not touched,
    // and the progress record is cleared.
    if (isInterrupt) {
        LOG_DEBUG("### Interrupt");
        sendShowPercent(0.0);
        finishScan(true);
        if (featureProcessObject) featureProcessObject->reset();
        return;
    }
    // Only the first category is used. An empty or null record still ends the scan, at 1.0, with
    // nothing stored.
    if (info && !info->categoryInfo.empty() && info->categoryInfo.front()) {
        const auto result = info->categoryInfo.front();
        // The engine's reported total overwrites the category's own size and becomes the scanned
        // amount.
        result->size = size;
        scanedTotalAmount = size;
        scanResult = result;
        auto models = publishable(result);
        categoryInformationModels.insert(categoryInformationModels.end(), models.begin(), models.end());
    }
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(false);
}
