#pragma once

#include "Data&DD/Data/FeatureProcessObject.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "Service/ScanService/RootScanService/WeakDelegate.h"
#include "engine/clean/CleanServiceProtocol.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FileInformation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The base of the clean drivers that hand a feature's ticked results to the clean engine: the shared
// field set, the engine's callback answers and the relay to the Done screen.
//
// A feature's driver derives from it, keeps its own `preCleanData` with a setCleanData() that calls
// preClean(), fills the cleaning fields (takeCategory() does the usual rule) and calls
// logCleaningSize(); and implements callEngine() with its engine entry and clean type.
//
// Every field lives on the main thread. The engine answers on its own threads; percent() and
// allFinish() hop to the main queue before they touch a field, the scan driver's nodes or the
// delegate, so the delegate always hears on the main thread. Each accepted startClean() ends with
// exactly one cleanDone(false), after cleanPercent(100).
class RootCleanService : public kelvra::CleanServiceProtocol {
public:
    ~RootCleanService() override;
    RootCleanService(const RootCleanService&) = delete;
    RootCleanService& operator=(const RootCleanService&) = delete;

    std::optional<FeatureProcessObject> featureProcessObject;
    std::vector<kelvra::CategoryInformationPtr> cleaningCategory;
    std::int64_t cleaningFileSize = 0;
    std::int64_t cleaningFileCount = 0;
    std::vector<kelvra::FileInformationPtr> cleaningFiles;
    std::vector<kelvra::CategoryInformationPtr> cleanedCategory;
    std::int64_t cleanedFileSize = 0;
    std::vector<kelvra::FileInformationPtr> errorFiles;
    int errorStatus = 0;
    std::string errorDescription;

    // The Done screen is not owned: a delegate that is a QObject is forgotten when it is destroyed.
    CleanProtocol* cleanDelegate() const;
    void setCleanDelegate(CleanProtocol* delegate);

    // Empties the working and outcome fields; leaves the handed-over data, the delegate and the run
    // record alone.
    virtual void preClean();
    // Hands the prepared selection to the engine and returns at once. Ignored (logged) while an
    // earlier clean of this driver has not finished, or when the member refuses (canStartClean()).
    void startClean();
    // True from an accepted startClean() until its cleanDone().
    bool isCleaning() const { return cleaning_; }

    // The engine's answers. progress() is ignored; percent() relays the fraction as 0 to 100.
    void progress(std::int64_t size, const std::string& path) override;
    void percent(float percent) override;
    void allFinish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory, std::int64_t deleteSize,
                   const std::vector<kelvra::FileInformationPtr>& errorFiles, int errorStatus,
                   const std::string& errorStr) override;

protected:
    // `cleaningSizeLabel` starts the cleaning-size log line ("SystemJunk CleaningSize: "); a driver
    // with a `processName` records its clean runs under that name.
    RootCleanService(std::string cleaningSizeLabel, std::optional<std::string> processName);

    // A category takes part when its state is not 0 and its size is not 0: it is appended to
    // cleaningCategory and its direct children in state exactly 1 are counted as cleaning files.
    // Returns whether it took part.
    bool takeCategory(const kelvra::CategoryInformationPtr& category);
    // Counts `file` as a cleaning file.
    void takeFile(const kelvra::FileInformationPtr& file);
    // The cleaning-size log line, under the caller's function name.
    void logCleaningSize(const char* function) const;

    // False to refuse a startClean() (logged by the member); the default accepts.
    virtual bool canStartClean() const { return true; }
    // The member's engine entry with its clean type and `finishService` as the callback object.
    virtual void callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) = 0;
    // The member's refresh of its scan driver's results, on the main thread, before the outcome is
    // stored and reported.
    virtual void refreshAfterClean(const std::vector<kelvra::CategoryInformationPtr>& /*finishCategory*/) {}
    // False for a member whose outcome leaves cleanedCategory alone.
    virtual bool keepsCleanedCategory() const { return true; }

private:
    void sendPercent(float percent);
    void finish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory, std::int64_t deleteSize,
                const std::vector<kelvra::FileInformationPtr>& errorFiles, int errorStatus,
                const std::string& errorStr);
    // Posts `step` to the main queue, also from the main thread, so answers keep the engine's order;
    // it is dropped when the driver is gone by then.
    void onMain(std::function<void()> step);

    const std::string cleaningSizeLabel_;
    const std::optional<std::string> processName_;
    std::shared_ptr<RootCleanService*>
        alive_;  // weak copies in posted steps outlive a destroyed driver safely
    bool cleaning_ = false;
    WeakDelegate<CleanProtocol> delegate_;
};
