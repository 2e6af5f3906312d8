#pragma once

#include "Service/CleanService/RootCleanService.h"
#include "engine/clean/CleanServiceType.h"

#include <functional>
#include <memory>

// The large and old files clean: the review screen hands over the scan's "All" category, the Done
// screen starts the clean, and the engine removes every file of "All" in state exactly 1, then hands
// "All" back without them (its groups refilled). The relay, its order and the one-clean-at-a-time
// rule are the base's. A start without data ends at once with an empty outcome.
class LargeOldFilesCleanService : public RootCleanService {
public:
    using CleanEntry = std::function<void(const kelvra::CategoryInformationPtr& allCategory,
                                          kelvra::CleanServiceType cleanType,
                                          std::shared_ptr<kelvra::CleanServiceProtocol> finishService)>;

    static LargeOldFilesCleanService& shared();

    LargeOldFilesCleanService();

    // The "all" category last handed in.
    kelvra::CategoryInformationPtr preCleanData;

    // On the main thread: preClean(), then keeps `cleanData`; its groups that are not unticked and
    // not empty take part, and so does every file of "All" that is not unticked.
    void setCleanData(const kelvra::CategoryInformationPtr& cleanData);

    // The engine entry; tests replace it.
    CleanEntry cleanEntry;

protected:
    void callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) override;
};
