#pragma once

#include "Model/QVCategoryModel.h"
#include "Service/CleanService/RootCleanService.h"
#include "engine/core/FeatureInformation.h"

#include <functional>
#include <memory>
#include <vector>

class UninstallerScanService;

// The uninstaller's clean driver: takes the scan driver's application nodes, works out what is
// ticked and how large it is, hands the ticked applications to the engine's uninstall clean and, once
// the engine has rewritten the feature record, rebuilds the scan driver's application list.
//
// Main thread only; the engine's answers reach the Done screen on the main thread, in order: its
// fractions unchanged (0.25, 0.5, 0.75), then 100 and cleanDone(false), after the scan driver's lists
// have been rebuilt.
class UninstallerCleanService : public RootCleanService {
public:
    using CleanEntry = std::function<void(const std::vector<kelvra::CategoryInformationPtr>&,
                                          std::shared_ptr<kelvra::CleanServiceProtocol>,
                                          const kelvra::FeatureInformationPtr&)>;

    static UninstallerCleanService& shared();
    // The engine's uninstall clean.
    static CleanEntry engineEntry();

    UninstallerCleanService();
    // For tests: another scan driver to rebuild and another engine entry.
    UninstallerCleanService(UninstallerScanService* scanDriver, CleanEntry entry);
    ~UninstallerCleanService() override;

    std::vector<QVCategoryModelPtr> preCleanData;
    kelvra::FeatureInformationPtr featureInfo;

    // A ticked application of non-zero size is handed over; its records at 1 count whole and those at
    // -1 are entered, at any depth, as the engine enters them; a record under two applications counts once.
    virtual void setCleanData(const std::vector<QVCategoryModelPtr>& cleanData,
                              const kelvra::FeatureInformationPtr& featureInfo);

    void percent(float percent) override;
    // The size removed counts only the records the engine marked removed and did not report failed.
    void allFinish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory, std::int64_t deleteSize,
                   const std::vector<kelvra::FileInformationPtr>& errorFiles, int errorStatus,
                   const std::string& errorStr) override;

protected:
    bool canStartClean() const override { return featureInfo != nullptr; }
    void callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) override;
    void refreshAfterClean(const std::vector<kelvra::CategoryInformationPtr>& finishCategory) override;

private:
    UninstallerScanService* scanDriver_;
    CleanEntry entry_;
    std::shared_ptr<UninstallerCleanService*> alive_;
};
