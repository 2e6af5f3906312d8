#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// The extensions manager's engine: Spotlight importers, preference panes and Internet plug-ins of
// the root-prefixed /Library, each kind in its folder and its " Disabled" twin; switching an item
// by having the helper move it between the two, removal through the helper, and the helper tools
// with their applications and launch daemons. Nothing the package manager owns is listed.
class MaintenanceService {
public:
    using URL = platform::foundation::URL;
    enum class MaintenanceSting { SpotlightPlugins, SafariExtensions, InternetExtensions };
    // (location, code, text) of an item that failed.
    using Failure = std::tuple<URL, std::int64_t, std::string>;
    using Finish = std::function<void(bool success, std::vector<Failure> failures)>;
    using MoveRequest = std::tuple<URL, URL, FileInformationPtr>;  // source, destination, record
    using ToolsFinish = std::function<void(std::map<std::string, std::vector<URL>> tools)>;
    using ScanDone = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t size)>;

    virtual ~MaintenanceService() = default;
    static MaintenanceService& shard();

    // With "pro", replaces the feature's categories with the three kinds (items worded "Start" or
    // "Close" by their folder), showPercent 1/3, 2/3 and 1.0, then `done` with size 0. Runs wholly on
    // the calling thread; `done` has been called when it returns. Another word: nothing but the log
    // line. progress, singleDone and dispatch are not used.
    static void scanMaintenance(const FeatureInformationPtr& featureInfo, const std::string& version,
                                const std::map<MaintenanceSting, std::string>& cateDesc,
                                SuperScanService::ProgressCallback progress,
                                SuperScanService::ShowPercentCallback showPercent,
                                SuperScanService::SingleDoneCallback singleDone, ScanDone done,
                                const std::shared_ptr<threadloom::SerialGCDService>& dispatch);

    virtual std::vector<URL> scanSpotlightExtension();
    virtual std::vector<URL> scanPreferenceExtension();
    virtual std::vector<URL> scanInternetPlugExtension();

    // Tool owners by identifier: [tool, first application by path, launch daemon when there is
    // one]. `finish` once, on a global queue.
    virtual void scanHelperTool(ToolsFinish finish);

    // Has the helper remove every checked item. `finish` exactly once: on the calling thread when
    // there is no helper, else on the connection's reader thread or, when no answer comes in time,
    // on a global queue. Items the helper reports removed leave their category (the rest is
    // renumbered); every other checked item stays, unchecked.
    virtual void cleanExtensionCategory(const std::vector<CategoryInformationPtr>& cates, Finish finish);
    // Has the helper remove the locations; `finish` exactly once, as above.
    virtual void cleanExtensions(const std::vector<URL>& cleanPaths, Finish finish);

    // Switches the item off (into its folder's twin) or on (back), numbering the name when the
    // destination is taken. The record's url and word change only after the helper's success.
    // `finish` exactly once, as for removal.
    virtual void moveExtensionCategory(const FileInformationPtr& file, Finish finish);
    virtual void moveExtension(const std::vector<MoveRequest>& pathDict, Finish finish);

    // "Start", or "Close" when the name of the item's parent folder contains " Disabled".
    static std::string wordFor(const URL& item);
    // Where switching the item at `source` moves it (without the numbering of a taken name).
    static std::string switchedFolderName(const std::string& parentName);
    // The regular extension folders and the helper-tool folders, root-prefixed.
    static std::vector<std::string> extensionFolders();

protected:
    MaintenanceService() = default;

private:
    // The folder's direct, visible children, package contents not entered; nothing for a missing folder.
    virtual std::vector<URL> getFileUseEnumerator(const URL& path);
    std::vector<URL> listKind(const std::string& folder, const std::string& suffix);
    // The removal with the locations the helper reported removed.
    void removeExtensions(const std::vector<URL>& cleanPaths,
                          std::function<void(bool, std::vector<Failure>, std::set<std::string>)> finish);
};

}  // namespace kelvra
