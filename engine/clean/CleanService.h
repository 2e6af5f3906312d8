#pragma once

#include <memory>
#include <vector>

#include "engine/clean/CleanServiceProtocol.h"
#include "engine/clean/CleanServiceType.h"
#include "engine/clean/HelperCleanService.h"
#include "engine/core/FeatureInformation.h"

namespace kelvra {

// The clean entry points, one per shape of result tree. Each returns at once and works as one block
// on the default global queue: it marks the selection, removes what this process may remove, hands
// the rest to the helper and reports through `finishService`: percent 0.25, 0.5 and 0.75, then
// allFinish exactly once, never on the main queue. The caller must leave the tree alone until then.
class CleanService {
public:
    static void cleanCategorys(const std::vector<CategoryInformationPtr>& cleanCategorys,
                               CleanServiceType cleanType,
                               std::shared_ptr<CleanServiceProtocol> finishService,
                               const FeatureInformationPtr& featureInfo);
    static void cleanLargeAndOldCategorys(const CategoryInformationPtr& allCategory,
                                          CleanServiceType cleanType,
                                          std::shared_ptr<CleanServiceProtocol> finishService);
    static void cleanDuplicateAndSimilarCategorys(const CategoryInformationPtr& allCategory,
                                                  CleanServiceType cleanType,
                                                  std::shared_ptr<CleanServiceProtocol> finishService);
    static void cleanDiskAnalysis(const CategoryInformationPtr& allCategory, CleanServiceType cleanType,
                                  std::shared_ptr<CleanServiceProtocol> finishService,
                                  const FeatureInformationPtr& featureInfo);

    // Marks `file` with `status` and files it with the records this process may remove
    // (canDelete) or with those only the helper may remove.
    static void updateDeleteStatus(const FileInformationPtr& file, int status,
                                   HelperCleanService& helperService);
    // Marks the checked part of a partly checked node; the node itself is never marked.
    static void handleMixStatus(const FileInformationPtr& childrens, HelperCleanService& helperService);
    // The direct pass, then the hand-over to the privileged half.
    static void deleteFiles(const std::shared_ptr<HelperCleanService>& helpToolCleanService);
    // Removes the leaves under `file`; the number whose removal failed.
    static int deleteFile(const FileInformationPtr& file);

private:
    static void run(std::vector<CategoryInformationPtr> categories, CleanServiceType cleanType,
                    std::shared_ptr<CleanServiceProtocol> finishService, FeatureInformationPtr featureInfo,
                    std::function<void(HelperCleanService&)> mark);
};

}  // namespace kelvra
