#pragma once

#include "Service/ScanService/RootScanService/RootScanService.h"
#include "engine/core/CategoryInformation.h"

#include <cstdint>

// The driver of the large and old files scan: the engine's walk of the home folder over a fresh copy
// of the feature's catalogue record, whose "All" category becomes the result with every file
// unticked. Main thread only, like its base: start() sends beforeScan() before the engine is asked,
// and every accepted start ends with exactly one scanDone(), after percent 1.0 (completed) or 0.0
// (stopped). A stopped scan keeps the previous result untouched.
class LargeOldFilesScanService : public RootScanService {
public:
    // Made on first use, never released.
    static LargeOldFilesScanService& shared();

    LargeOldFilesScanService();

    // The "All" category of the last completed scan (or the one a clean handed back); null before.
    kelvra::CategoryInformationPtr alllCategoryInformation;

    void initData() override;
    void start() override;
    void scanNext() override;
    void showPercent(float percent) override;
    void done(const kelvra::FeatureInformationPtr& info, std::int64_t size) override;

    // The record each scan fills: a copy of the catalogue's feature with "All" and its child
    // categories made afresh, so a running scan never writes into a result still on show.
    static kelvra::FeatureInformationPtr freshRecord(const kelvra::FeatureInformationPtr& catalogue);
};
