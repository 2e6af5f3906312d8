#pragma once

#include "Service/CleanService/RootCleanService.h"
#include "engine/clean/CleanServiceType.h"

#include <functional>
#include <memory>

// The duplicate clean: the review screen hands over the scan's result category, the Done screen
// starts the clean, and the engine removes the ticked copies (every copy of a ticked group), tidies
// the category and hands it back. The tidied category and its nodes go to the scan driver on the
// main queue before the outcome is stored and reported, so Review shows what is left. A start
// without data logs "AllCategory is Nil!" and still ends with 100 and cleanDone(false).
class DuplicateFinderCleanService : public RootCleanService {
public:
    using CleanEntry = std::function<void(const kelvra::CategoryInformationPtr& allCategory,
                                          kelvra::CleanServiceType cleanType,
                                          std::shared_ptr<kelvra::CleanServiceProtocol> finishService)>;

    static DuplicateFinderCleanService& shared();

    DuplicateFinderCleanService();

    // The result category last handed in.
    kelvra::CategoryInformationPtr preCleanData;
    // The groups of the whole result whose every copy would go (the group ticked, or each of its
    // copies): the engine deletes every copy of a ticked group.
    std::vector<kelvra::FileInformationPtr> fullGroups;

    void preClean() override;

    // On the main thread: preClean(), then keeps `cleanData`; the kind categories holding a group
    // that is not unticked take part, and so does every copy in state exactly 1 of a group that is
    // not unticked.
    void setCleanData(const kelvra::CategoryInformationPtr& cleanData);

    // The engine entry; tests replace it.
    CleanEntry cleanEntry;

protected:
    void callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) override;
    void refreshAfterClean(const std::vector<kelvra::CategoryInformationPtr>& finishCategory) override;
};
