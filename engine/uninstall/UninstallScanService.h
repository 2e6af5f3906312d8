#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "platform/foundation/URL.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// The uninstaller's engine: installed applications, what belongs to each, unused applications,
// leftovers of removed ones, and the records after a clean. Static members only.
//
// Applications come from AppMetadata::shared(); nothing the package manager owns
// (PackageOwnership) is ever a record.
class UninstallScanService : public SuperScanService {
public:
    using Dispatch = std::shared_ptr<threadloom::SerialGCDService>;
    using AppsDone = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t size)>;
    using AppDone = std::function<void(const ScanFilesInformationPtr& totals, const CategoryInformationPtr& app)>;
    using UnusedFinish = std::function<void(std::vector<CategoryInformationPtr> unused)>;
    // Deleted size, failed files, their texts each followed by ",", and the (always empty) category list.
    using SortResult = std::tuple<std::int64_t, std::vector<FileInformationPtr>, std::string,
                                  std::vector<CategoryInformationPtr>>;

    // Above it a bundle's measured size stands; at or below it the bundle's record measures itself.
    static constexpr std::int64_t kPackageSizeLimit = 1048576;

    // "pro" starts the fast way; any other word does nothing and calls nothing.
    static void scanUninstallerSoftware(const FeatureInformationPtr& featureInfo, const std::string& version,
                                        ProgressCallback progress, ShowPercentCallback showPercent,
                                        SingleDoneCallback singleDone, AppsDone done, const Dispatch& dispatch);
    // Lists the applications into the "All" category's childrenCateogry, copies of one identifier
    // grouped under the first by title and path. Returns at once; refused (log line only, no
    // callback) while a scan of the feature runs. showPercent 0.5 on the caller's thread, then 1.0
    // and `done` exactly once, on `dispatch`, with size 0. When the query gives nothing the common
    // way takes over (0.5 again); a stop during the query ends the scan with `done` on a queue of
    // the scan's own, without 1.0. progress and singleDone are never called.
    static void scanProUninstallerSoftwareFast(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                               ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                               AppsDone done, const Dispatch& dispatch);
    // The walk of /Applications when the query found nothing: every bundle its own record.
    // showPercent 0.5, then 1.0 and `done` once from a global job; when already stopped, only `done`.
    static void scanProUninstallerSoftwareCommon(const FeatureInformationPtr& featureInfo, ProgressCallback progress,
                                                 ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                                 AppsDone done, const Dispatch& dispatch);
    // Closes a stopped scan so that the next one can start.
    static void suspendFinish(const FeatureInformationPtr& featureInfo);

    // Identifiers of the target platform's own applications that are still listed.
    static const std::set<std::string>& appleApp();
    // Everything under the root-prefixed /System/Applications, walked once on first read.
    static std::vector<platform::foundation::URL> blackList();
    static void setBlackList(std::vector<platform::foundation::URL> list);
    static std::vector<platform::foundation::URL> getBlackList();

    // The folders whose direct children may belong to an application, built once on first read.
    static std::vector<std::string> regularFolderList();
    static void setRegularFolderList(std::vector<std::string> list);
    static std::vector<std::string> getApplicationRegularFolder();
    static std::vector<std::string> specialApp();
    static void setSpecialApp(std::vector<std::string> list);
    static std::vector<std::string> getSpecialApp();

    // The items of `paths` (without it, of the regular folders' direct children) whose name
    // begins with the application's name or identifier, case-sensitive. Empty when the application
    // has no identifier.
    static std::set<std::string> machAppInfoList(const std::string& appPath, const std::vector<std::string>& paths);
    static std::set<std::string> machAppInfoList(const std::string& appPath);
    static std::vector<std::string> getSpecialAppSpecialFile(const std::string& name);
    // The items the metadata index finds for the queries.
    static std::vector<std::string> getSpecialAppFile(const std::vector<std::string>& arg);
    // Every direct child of every regular folder, hidden ones left out, each once.
    static std::vector<std::string> getAllCommonPath();

    // Fills `app` with its bundle, further copies, related items and special files, and their
    // total. Runs on the calling thread; `done` exactly once before it returns, also when stopped
    // (the record then keeps what it had). progress, showPercent, singleDone and dispatch are unused.
    static void scanListFromApps(const FeatureInformationPtr& featureInfo, const CategoryInformationPtr& app,
                                 ProgressCallback progress, ShowPercentCallback showPercent,
                                 SingleDoneCallback singleDone, AppDone done,
                                 const std::optional<std::vector<std::string>>& paths, const Dispatch& dispatch);

    // The applications none of whose copies was ever used, by known answers only. `finish` exactly
    // once: at once on the calling thread for an empty list, else on a merge queue of its own.
    static void getUnusedAppPath(const std::vector<CategoryInformationPtr>& categoryInfos, UnusedFinish finish);
    // Items of the regular folders that belong to no installed application, one category per name.
    // Synchronous. Folders of the XDG layout and what dpkg owns never give a leftover.
    static std::vector<CategoryInformationPtr> getLeftoverAppPath(const FeatureInformationPtr& featureInfo);

    // After an uninstall clean: drops deleted records and emptied applications, renumbers and
    // re-totals what is left, in place. Synchronous.
    static SortResult sortCategory(const FeatureInformationPtr& featureInfo);
};

}  // namespace kelvra
