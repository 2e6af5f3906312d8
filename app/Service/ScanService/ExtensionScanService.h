#pragma once

#include "Service/ScanService/RootScanService/RootScanService.h"

#include <functional>
#include <map>
#include <string>

#include "engine/uninstall/MaintenanceService.h"

// The extensions tool's scan driver: the engine's maintenance scan of the extension folders into the
// catalogue's maintenance record, kept as one model per category (importers, preference panes,
// plug-ins). The engine works wholly on its caller's thread, so the driver runs it in a global-queue
// job; every report reaches the delegate on the main thread in the run's order: beforeScan(), the
// engine's 1/3, 2/3 and 1.0, then 1.0 and scanDone(false) once the models are built there. A start
// during a run is ignored. Main thread only, but for the engine job.
class ExtensionScanService : public RootScanService {
public:
    static ExtensionScanService& shared();

    // Descriptions handed to the engine: translation keys, which the screens translate.
    static std::map<kelvra::MaintenanceService::MaintenanceSting, std::string> categoryDescriptions();

    // Runs in the engine job before the engine scan; tests hold the scan here.
    static std::function<void()>& beforeEngineScan();

    void initData() override;
    void start() override;
    void scanNext() override;
    void showPercent(float percent) override;
    // Resets every category's state to 0 and makes the models; `size` is not used.
    void done(const kelvra::FeatureInformationPtr& featureInfo, std::int64_t size) override;

    ExtensionScanService() = default;
};
