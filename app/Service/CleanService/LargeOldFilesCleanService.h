#pragma once

#include "Data&DD/Data/FeatureProcessObject.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "engine/clean/CleanServiceProtocol.h"
#include "engine/clean/CleanServiceType.h"
#include "engine/core/CategoryInformation.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The driver of the large and old files clean: collects what is ticked in the scan's "All" category,
// hands it to the clean engine, and forwards the engine's fractions (0.25, 0.5, 0.75), then 100 and
// cleanDone(false), to its delegate. Main thread only: the engine's calls arrive on its own threads
// and are moved to the main queue, in the order they were made, before they touch the summary or the
// delegate, so the summary is complete when cleanDone() is sent. Every startClean() ends with exactly
// one cleanDone(false); one made while a clean runs is ignored.
class LargeOldFilesCleanService : public kelvra::CleanServiceProtocol {
public:
    using CleanEntry = std::function<void(const kelvra::CategoryInformationPtr& allCategory,
                                          kelvra::CleanServiceType cleanType,
                                          std::shared_ptr<kelvra::CleanServiceProtocol> finishService)>;

    static LargeOldFilesCleanService& shared();

    LargeOldFilesCleanService();
    ~LargeOldFilesCleanService() override;

    std::optional<FeatureProcessObject> featureProcessObject;
    kelvra::CategoryInformationPtr preCleanData;
    std::vector<kelvra::CategoryInformationPtr> cleaningCategory;  // ticked or mixed groups of non-zero size
    std::int64_t cleaningFileSize = 0;
    std::int64_t cleaningFileCount = 0;
    std::vector<kelvra::FileInformationPtr> cleaningFiles;
    std::vector<kelvra::CategoryInformationPtr> cleanedCategory;
    std::int64_t cleanedFileSize = 0;
    std::vector<kelvra::FileInformationPtr> errorFiles;
    int errorStatus = 0;
    std::string errorDescription;

    // The Done screen, not owned: a delegate that is a QObject is forgotten when it is destroyed.
    CleanProtocol* cleanDelegate() const;
    void setCleanDelegate(CleanProtocol* delegate);

    // preClean(), then keeps `cleanData` and collects its ticked groups and files.
    virtual void setCleanData(const kelvra::CategoryInformationPtr& cleanData);
    // Empties the working lists and the summary; keeps the data, the run record and the delegate.
    virtual void preClean();
    // Starts the engine on the kept data; without data it ends at once with an empty summary.
    virtual void startClean();
    bool isCleaning() const { return cleaning_; }

    // The engine's answers, applied on the main thread.
    void allFinish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory, std::int64_t deleteSize,
                   const std::vector<kelvra::FileInformationPtr>& errorFiles, int errorStatus,
                   const std::string& errorStr) override;
    void progress(std::int64_t size, const std::string& path) override;
    void percent(float percent) override;

    // The engine entry; tests replace it.
    CleanEntry cleanEntry;

private:
    class Forwarder;

    std::shared_ptr<LargeOldFilesCleanService*> alive_;  // weak copies in forwarders outlive the driver safely
    std::uint64_t generation_ = 0;
    bool cleaning_ = false;
    CleanProtocol* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;
};
