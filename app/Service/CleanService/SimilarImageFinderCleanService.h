#pragma once

#include "Model/QVCategoryModel.h"
#include "Service/CleanService/RootCleanService.h"
#include "engine/clean/CleanServiceType.h"

#include <functional>
#include <memory>
#include <vector>

// The similar-image tool's clean: the review screen hands over the scan's result models, the Done
// screen starts the clean, and the engine removes the ticked pictures (never one inside a photo
// library), then regroups the tree. The relay (fractions × 100, then 100 and cleanDone(false), on the
// main thread) and the one-clean-at-a-time rule are the base's. A start without handed-over data
// is refused and logged; the delegate hears nothing.
class SimilarCleanService : public RootCleanService {
public:
    using CleanEntry = std::function<void(const kelvra::CategoryInformationPtr& allCategory,
                                          kelvra::CleanServiceType cleanType,
                                          std::shared_ptr<kelvra::CleanServiceProtocol> finishService)>;

    static SimilarCleanService& shared();

    SimilarCleanService();

    // The scan's one category, whose children are the picture groups.
    kelvra::CategoryInformationPtr preCleanData;
    // The groups taking part (state not 0), in the tree's order.
    std::vector<kelvra::FileInformationPtr> cleaningGroups;

    // On the main thread: preClean(), then the first model's category; its groups that are not
    // unticked take part with their pictures in state exactly 1 (size, count and list).
    void setCleanData(const std::vector<QVCategoryModelPtr>& cleanData);

    void preClean() override;

    // The engine entry; tests replace it.
    CleanEntry cleanEntry;

protected:
    bool canStartClean() const override;
    void callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) override;
    bool keepsCleanedCategory() const override { return false; }
};
