#pragma once

#include "Model/QVCategoryModel.h"
#include "Service/CleanService/RootCleanService.h"

#include <vector>

// The system junk clean: the results screen hands over its category nodes, the Done screen starts
// the clean, and after it the scan driver's nodes take the children the engine reports.
class SystemJunkCleanService : public RootCleanService {
public:
    static SystemJunkCleanService& shared();

    SystemJunkCleanService();

    std::vector<QVCategoryModelPtr> preCleanData;

    // On the main thread: every node whose category is ticked or partly ticked and not empty takes
    // part, with its direct children in state 1.
    void setCleanData(const std::vector<QVCategoryModelPtr>& cleanData);

protected:
    void callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) override;
    // Each node of the scan driver takes the children of the first finished category of its title.
    void refreshAfterClean(const std::vector<kelvra::CategoryInformationPtr>& finishCategory) override;
};
