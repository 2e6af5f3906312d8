#pragma once

#include "Service/ScanService/RootScanService/RootScanService.h"
#include "engine/uninstall/UninstallScanService.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The uninstaller's scan driver: one engine call lists the installed applications into the
// feature's "All" category, then one global job per application sizes it and finds its items.
//
// Main thread only. Every engine callback hops to the main queue under the base's rule (dropped
// when it belongs to an earlier start) before it touches the driver, so the per-application
// completions are counted there, one at a time. getAllCommonPath() and the job submission run on a
// global queue, never on the GUI thread.
//
// Every accepted start() sends beforeScan() and ends with exactly one scanDone() on the main thread:
// after the last application (k/N per finished application, then 1.0, then scanDone(false)); at once
// with 1.0 and scanDone(false) when the list is empty; with scanDone(true) alone when stopped during
// the list; with 0.0 and scanDone(true) when stopped during the application phase.
class UninstallerScanService : public RootScanService {
public:
    using Dispatch = kelvra::UninstallScanService::Dispatch;

    // The engine calls the driver makes; the real engine unless a test replaces them.
    struct Engine {
        std::function<void(const kelvra::FeatureInformationPtr&, const std::string& version,
                           kelvra::SuperScanService::ProgressCallback,
                           kelvra::SuperScanService::ShowPercentCallback,
                           kelvra::SuperScanService::SingleDoneCallback,
                           kelvra::UninstallScanService::AppsDone, const Dispatch&)>
            scanUninstallerSoftware;
        std::function<std::vector<std::string>()> getAllCommonPath;
        std::function<void(
            const kelvra::FeatureInformationPtr&, const kelvra::CategoryInformationPtr&,
            kelvra::SuperScanService::ProgressCallback, kelvra::SuperScanService::ShowPercentCallback,
            kelvra::SuperScanService::SingleDoneCallback, kelvra::UninstallScanService::AppDone,
            const std::optional<std::vector<std::string>>&, const Dispatch&)>
            scanListFromApps;
        std::function<void(const kelvra::FeatureInformationPtr&)> suspendFinish;

        static Engine real();
    };

    static UninstallerScanService& shared();

    UninstallerScanService();
    // For tests: another engine and another feature record than the catalogue's.
    UninstallerScanService(Engine engine, std::function<kelvra::FeatureInformationPtr()> record);

    std::vector<QVCategoryModelPtr> allAppsCategory;
    std::vector<QVCategoryModelPtr> unusedAppsCategory;    // no operation fills it
    std::vector<QVCategoryModelPtr> leftoverAppsCategory;  // no operation fills it
    std::vector<QVCategoryModelPtr> selectedAppsCategory;  // no operation fills it
    kelvra::FeatureInformationPtr scanedFeatureInformation;

    std::vector<std::vector<QVCategoryModelPtr>> cateList() const;

    void initData() override;
    void start() override;
    void scanNext() override;
    void showPercent(float percent) override;
    void done(const kelvra::FeatureInformationPtr& info, std::int64_t size) override;

    // End of the list phase (main thread): keeps the list and starts the application phase.
    virtual void generateAppsListDone(const kelvra::FeatureInformationPtr& info, std::int64_t size);
    // One global job per application, submitted from a global queue.
    virtual void scanAppInformation();
    // End of one application's job (main thread).
    virtual void scanAppInformationDone(const kelvra::ScanFilesInformationPtr& fileInfo,
                                        const kelvra::CategoryInformationPtr& app);

private:
    Engine engine_;
    std::function<kelvra::FeatureInformationPtr()> record_;
};
