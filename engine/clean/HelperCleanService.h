#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/clean/CleanServiceProtocol.h"
#include "engine/clean/CleanServiceType.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/core/FeatureInformation.h"

namespace kelvra {

using FileSet = std::unordered_set<FileInformationPtr, FileInformation::PtrHash, FileInformation::PtrEqual>;

// What a feature engine's regrouping hands back after a clean.
struct RegroupResult {
    std::int64_t deleteSize = 0;
    std::vector<FileInformationPtr> errorFiles;
    std::string errorText;
    std::optional<std::vector<CategoryInformationPtr>> categories;  // the uninstaller's new list
};

// The regroupings of the other feature engines, registered by them when they load; a type
// without one falls back to counting the checked leaves of the category.
struct CleanRegroupers {
    std::function<RegroupResult(const CategoryInformationPtr&)> largeAndOldFile;
    std::function<RegroupResult(const CategoryInformationPtr&)> duplicate;
    std::function<RegroupResult(const CategoryInformationPtr&)> similar;
    std::function<RegroupResult(const CategoryInformationPtr&)> diskAnalysis;
    std::function<RegroupResult(const FeatureInformationPtr&)> uninstall;

    static CleanRegroupers get();
    static void set(CleanRegroupers regroupers);
    // Changes the registered set in one step, so engines registering at load keep each other's.
    static void update(const std::function<void(CleanRegroupers&)>& change);
};

// One clean from the marked selection to its single report: the direct half (removed by this
// process) and the privileged half (sent to the helper in one Delete event).
// The report comes exactly once, also when the helper is unavailable, the connection is lost after
// sending, or a reply comes late.
class HelperCleanService : public std::enable_shared_from_this<HelperCleanService> {
public:
    HelperCleanService(std::shared_ptr<CleanServiceProtocol> finishService, CleanServiceType cleanType,
                       std::vector<CategoryInformationPtr> cleanCategorys);

    std::shared_ptr<CleanServiceProtocol> finishService;
    std::vector<CategoryInformationPtr> cleanCategorys;
    std::atomic<int> cleanFinshCount{0};
    FileSet commonDelete;
    FileSet commonDeleteAbnormal;
    std::int64_t commonDeleteFinishCount = 0;
    std::int64_t commonDeleteAbnormalCount = 0;
    FileSet helperDelete;
    HelperProxy privilegeHelper;
    int errorStatus = 0;
    std::string errorDesc;
    CleanServiceType cleanType;
    std::int64_t commonDeleteSize = 0;
    std::atomic<std::int64_t> helperDeleteSize{0};
    FeatureInformationPtr featureInformation;

    // The direct half is done.
    void commonFinish();
    // Runs the privileged half.
    void deleteHelperFile();
    // Reports when both halves are done; nothing otherwise, and nothing a second time.
    void allFinish();
    // The regrouping of a Common clean: the failed leaves and their texts, each followed by ",".
    std::pair<std::vector<FileInformationPtr>, std::string> sortCategory(
        HelperCleanService& helpToolCleanService);

    // Finishes the privileged half with an error (helper unavailable or connection lost).
    void updateErrorInfo(int status, const std::optional<std::string>& desc);

    // Removing an item of a trash folder also removes its ".trashinfo" record.
    static void removeTrashInfo(const std::string& path);

private:
    void addToEventDict(const FileInformationPtr& file, platform::ipc::Dictionary& eventDict,
                        std::vector<FileInformationPtr>& indexTable);
    void handleReply(const platform::ipc::Dictionary& results,
                     const std::vector<FileInformationPtr>& indexTable);

    std::atomic<bool> reported_{false};
};

}  // namespace kelvra
