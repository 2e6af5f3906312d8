/*
 * Runs the engine's maintenance scan of extension folders on a global-queue job, since the engine
 * blocks its caller. It keeps one model per resulting category. The test hook runs in that job
 * just before the engine. done() rebuilds the models on the main queue and counts the items found.
 */
#include "Service/ScanService/ExtensionScanService.h"

#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "platform/dispatch/Dispatch.h"

using kelvra::MaintenanceService;

ExtensionScanService& ExtensionScanService::shared() {
    static ExtensionScanService instance;
    return instance;
}

std::map<MaintenanceService::MaintenanceSting, std::string> ExtensionScanService::categoryDescriptions() {
    // Built anew on each call and passed to the engine by value for every scan.
    return {{MaintenanceService::MaintenanceSting::InternetExtensions, "extensions_internet_plugins_description"},
            {MaintenanceService::MaintenanceSting::SafariExtensions, "extensions_safari_extensions_description"},
            {MaintenanceService::MaintenanceSting::SpotlightPlugins, "extensions_spotlight_plugins_description"}};
}

std::function<void()>& ExtensionScanService::beforeEngineScan() {
    // Empty unless a test sets it. When set, it runs on the global-queue thread, not the main
    // thread.
    static std::function<void()> hook;
    return hook;
}

void ExtensionScanService::initData() {
    RootScanService::initData();
    scanModules = {FeatureModuleInfo::shared().maintenance};
    categoryInformationModels.clear();
}

void ExtensionScanService::start() {
    if (isRunning()) {
        return;
    }
    featureProcessObject.emplace("Extensions", "Scan", "Before", 0);
    RootScanService::start();
}

void ExtensionScanService::scanNext() {
    scanNextWith([this](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
        // The callbacks are bound to this start and hop to the main queue in the order they are made.
        auto done = engineInfoDone();
        // Everything is copied into the job, so it does not touch the driver; `done` is taken
        // before the hop while still on the main thread.
        platform::dispatch::globalQueue()->async([record, callbacks, dispatch, done] {
            if (const auto& hook = beforeEngineScan()) {
                hook();
            }
            MaintenanceService::scanMaintenance(record, "pro", categoryDescriptions(), callbacks.progress,
                                                callbacks.showPercent, callbacks.singleDone, done, dispatch);
        });
    });
}

void ExtensionScanService::showPercent(float percent) {
    sendShowPercent(static_cast<double>(percent));
}

void ExtensionScanService::done(const kelvra::FeatureInformationPtr& featureInfo, std::int64_t /*size*/) {
    categoryInformationModels.clear();
    // The total here is a count of items (children over all categories), not bytes; a null record
    // leaves zero and no models.
    scanedTotalAmount = 0;
    if (featureInfo) {
        for (const auto& category : featureInfo->categoryInfo) {
            // Every category starts unticked after a scan.
            category->state = 0;
            categoryInformationModels.push_back(std::make_shared<QVCategoryModel>(category));
            scanedTotalAmount += static_cast<std::int64_t>(category->childrens.size());
        }
    }
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(false);
}
