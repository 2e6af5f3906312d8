#pragma once

#include "Model/QVCategoryModel.h"
#include "Service/CleanService/RootCleanService.h"
#include "engine/privacy/PrivacyCleanService.h"
#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The privacy clean driver: takes the ticked part of the privacy scan's categories and erases it
// through the privacy engine's own clean functions (not the clean engine), one category after the
// other on a serial queue of its own, since large histories and busy stores take seconds that must not
// freeze the window. It answers the base as an engine would: a fraction after each category, then the
// end with the records that failed; the base relays both to the Done screen on the main thread. Before
// the end is reported, the scan's categories are unticked and recounted there. While a clean runs the
// result tree is the clean's (the scan driver refuses to start, the screens do not reload).
class QVPrivacyCleanService : public RootCleanService {
public:
    static QVPrivacyCleanService& shared();

    QVPrivacyCleanService();

    std::vector<QVCategoryModelPtr> preCleanData;
    // The handed-in records the engine marked deleted.
    std::int64_t cleanedFileCount = 0;
    std::int64_t totalCount = 0;
    std::int64_t doneCount = 0;

    // The engine function for each lower-cased category title, tested in this order. Tests replace
    // them; each runs on the driver's queue.
    using CleanFunction = std::function<kelvra::PrivacyCleanService::CleanResult(const kelvra::CategoryInformationPtr&)>;
    std::vector<std::pair<std::string, CleanFunction>> cleanFunctions;
    // The categories unticked and recounted at the end: the privacy scan's models.
    std::function<std::vector<QVCategoryModelPtr>()> scanModels;

    // Resets the working lists, keeps `cleanData` and collects the categories that are not 0. Ignored
    // while a clean runs. The clean takes, in their kinds that are not 0, the records that are 1 when
    // it starts, on its queue; `cleaningFiles` holds them from the end of the clean.
    virtual void setCleanData(std::vector<QVCategoryModelPtr> cleanData);
    void preClean() override;

protected:
    void callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) override;
    void refreshAfterClean(const std::vector<kelvra::CategoryInformationPtr>& finishCategory) override;

private:
    platform::dispatch::QueuePtr queue_;
};
