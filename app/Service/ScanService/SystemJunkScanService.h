#pragma once

#include "Service/ScanService/RootScanService/RootScanService.h"

#include <cstdint>

// The system junk scan: the junk modules of the catalogue one after another (all five with full
// disk access, else the first two), one overall percentage, and at the end one node per category.
//
// Fields and hooks live on the main thread (the base hops every engine callback there and drops
// those of an older start). A start while a run or its stop is under way is ignored and logged.
// Each accepted start() sends beforeScan(), percentages that only rise, and ends with exactly one
// scanDone(): after 1.0 when complete (nodes built), after 0.0 when stopped (no nodes).
class SystemJunkScanService : public RootScanService {
public:
    static SystemJunkScanService& shared();

    SystemJunkScanService();

    float preScanPercent = 0;
    float scanPercent = 0;
    float sectionPercent = 0;

    void initData() override;
    void start() override;
    void scanNext() override;
    void showPercent(float percent) override;
    void done(const ScanResults& dict) override;
    void done(const kelvra::FeatureInformationPtr& info, std::int64_t size) override;
    void trashBinDone(const kelvra::FeatureInformationPtr& featureModule, std::int64_t size);

    bool hasFullDiskAccess() const { return hasPermission_; }

    // When set, runs in place of the engine entry for every module (tests hold a run with it).
    ScanEntry moduleEntry;

protected:
    // Hands `module` to the engine entry its title names, with this start's callbacks (the trash
    // entry completes through engineInfoDone()).
    virtual void scanModule(const kelvra::FeatureInformationPtr& module, ScanCallbacks callbacks);

private:
    void moduleFinished();
    void finishInterrupted();
    void finishRun();

    bool hasPermission_ = false;
};
