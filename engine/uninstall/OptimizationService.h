#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "engine/privacy/PrivacyScanService.h"
#include "platform/foundation/RunningApplications.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// The optimisation tasks: memory and purgeable space, DNS cache flush, Mail speed-up, the user's
// background services and one application's privacy permissions. No state between calls.
class OptimizationService {
public:
    // The helper's maintenance operations ("OperationValue").
    enum class OptimizationID : int { CleanDNS = 1, RebuildSpotlight = 2, Clean = 3, Move = 4 };
    static std::optional<OptimizationID> optimizationIDFromRaw(int raw);
    // Keys of the scan's category descriptions (not the categories' order).
    enum class OptimizationSting { FreeUpRAM, SpeedUpMail, CleanDNS, LoginItem, FreeUpPurgeable };

    using TextFinish = std::function<void(bool success, const std::string& text)>;
    using PurgeableFinish = std::function<void(bool success, const std::optional<std::string>& error)>;
    using RamFinish = std::function<void(bool success, float freed, const std::optional<std::string>& text)>;

    // What the switching of a service does to applications; tests replace it.
    struct Workspace {
        std::function<std::vector<platform::foundation::RunningApplications::Application>()> running;
        std::function<bool(const platform::foundation::RunningApplications::Application&)> terminate;
        std::function<bool(const std::string& bundlePath)> open;
    };

    static OptimizationService& shard();

    // With "pro": five categories (four at once, "Login Item" once its services are listed);
    // showPercent 0.3 and 0.7 on the calling thread, then 1.0 and `done` once on the main queue.
    void scanOptimization(const FeatureInformationPtr& featureInfo, const std::string& version,
                          const std::map<OptimizationSting, std::string>& cateDesc,
                          SuperScanService::ProgressCallback progress, SuperScanService::ShowPercentCallback showPercent,
                          SuperScanService::SingleDoneCallback singleDone,
                          std::function<void(const FeatureInformationPtr&, std::int64_t)> done,
                          const std::shared_ptr<threadloom::SerialGCDService>& dispatch);

    // Linux keeps no purgeable space, and filling the volume would make every program's writes
    // fail: nothing is written. `finish` once, on a global queue: false, "Operation not supported".
    void cleanPurgeable(PurgeableFinish finish);
    // Memory in use before minus after the (empty) freeing step; `finish` exactly once, on the main
    // queue, also without a reference file (false, 0, "").
    void freeUpRam(RamFinish finish);
    // One maintenance request each; `finish` once: "" on success, "error code:N" on a failure reply,
    // "error code:4" for a lost connection, "error code:2" for no answer in time, and
    // "Privilege Install Fail!" without a helper (then on the calling thread).
    void cleanDNS(TextFinish finish);
    void rebuildSpotlight(TextFinish finish);
    // Moves Mail's envelope index files into the backup folder; synchronous. Nothing moves while a
    // process holds one open or when two share a name.
    std::pair<bool, std::string> speedUpMail();
    // Appends one record per application with services, each holding its service records;
    // `finishFunc` once, on the listing's serial queue.
    void scanLoginItem(const CategoryInformationPtr& cates, std::function<void()> finishFunc);
    // Switches a service record on (word containing "Close") or off; the word changes only when the
    // switch succeeded. `finish` once: on the calling thread when switching on or when nothing runs,
    // else on a serial queue of the switch.
    void updateLoginItem(const FileInformationPtr& item, std::function<void()> finish);

    // The services recorded for the application (identifier compared in lower case) in the user's and
    // the system's permission databases, read read-only.
    static std::map<std::string, std::set<std::string>> singleApplicationPermission(const std::string& bundleID);
    // Resets one permission with the reset tool; true only when it exited 0 and said "true" or "success".
    static bool cleanSinglePermission(PrivacyScanService::AppPermissionsName permisssionName,
                                      const std::string& bundleID);

    static std::string supportFolder();
    static std::string mailRoot();
    static std::string mailBackupFolder();
    static std::string userPermissionDatabase();
    static std::string systemPermissionDatabase();

    static Workspace workspace();
    static void setWorkspace(Workspace workspace);
    static std::string tccutilPath();
    static void setTccutilPath(std::string path);

private:
    OptimizationService() = default;
};

}  // namespace kelvra
