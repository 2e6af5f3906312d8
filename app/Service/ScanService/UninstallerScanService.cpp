/*
 * Drives the uninstaller scan in two phases. scanNext asks the engine for the application list.
 * Its completion in generateAppsListDone tags the "unused" category and reuses or creates one node
 * per application. Unless the scan was stopped or the list is empty, it starts scanAppInformation,
 * which submits one global job per application. Each job's completion hops back through boundHop
 * and is counted in scanAppInformationDone. When doneCount reaches totalCount, the node list is
 * deduplicated, its sizes summed and the scan finished. Engine lets tests replace every engine
 * call, and record_ supplies the feature record at each initData.
 */
#include "Service/ScanService/UninstallerScanService.h"

#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "Util/LogService.h"
#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <unordered_set>

namespace {

QVCategoryModelPtr nodeOf(const std::vector<QVCategoryModelPtr>& nodes,
                          const kelvra::CategoryInformationPtr& app) {
    for (const auto& node : nodes) {
        // Nodes are matched by the application's hash string, so a record rebuilt by a later list
        // still finds its existing node.
        if (node->categoryInformation->hashValueString == app->hashValueString) {
            return node;
        }
    }
    return nullptr;
}

std::vector<kelvra::CategoryInformationPtr> applicationsOf(const kelvra::FeatureInformationPtr& info) {
    // Empty when there is no record, no category, or the first category has no child list.
    if (!info || info->categoryInfo.empty() || !info->categoryInfo.front()->childrenCateogry) {
        return {};
    }
    return *info->categoryInfo.front()->childrenCateogry;
}

}  // namespace

UninstallerScanService::Engine UninstallerScanService::Engine::real() {
    Engine engine;
    engine.scanUninstallerSoftware = &kelvra::UninstallScanService::scanUninstallerSoftware;
    engine.getAllCommonPath = &kelvra::UninstallScanService::getAllCommonPath;
    engine.scanListFromApps = &kelvra::UninstallScanService::scanListFromApps;
    engine.suspendFinish = &kelvra::UninstallScanService::suspendFinish;
    return engine;
}

UninstallerScanService& UninstallerScanService::shared() {
    static UninstallerScanService instance;
    return instance;
}

UninstallerScanService::UninstallerScanService()
    : UninstallerScanService(Engine::real(),
                             [] { return FeatureModuleInfo::shared().uninstallerModuleInfo; }) {}

UninstallerScanService::UninstallerScanService(Engine engine,
                                               std::function<kelvra::FeatureInformationPtr()> record)
    : engine_(std::move(engine)), record_(std::move(record)) {}

std::vector<std::vector<QVCategoryModelPtr>> UninstallerScanService::cateList() const {
    // The order is fixed: all, unused, leftover, selected.
    return {allAppsCategory, unusedAppsCategory, leftoverAppsCategory, selectedAppsCategory};
}

void UninstallerScanService::initData() {
    RootScanService::initData();
    scanModules = {record_()};
    for (auto* list : {&allAppsCategory, &unusedAppsCategory, &leftoverAppsCategory, &selectedAppsCategory}) {
        list->clear();
        // shrink_to_fit also gives back the capacity left over from the previous scan.
        list->shrink_to_fit();
    }
    scanedFeatureInformation = nullptr;
}

void UninstallerScanService::start() {
    if (isRunning()) {
        return;
    }
    featureProcessObject = FeatureProcessObject("App Uninstaller", "Scan", "Before", 0);
    RootScanService::start();
}

void UninstallerScanService::scanNext() {
    scanNextWith([this](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
        // The list phase adds nothing to the progress.
        engine_.scanUninstallerSoftware(
            record, "pro", callbacks.progress, [](float) {}, callbacks.singleDone, engineInfoDone(),
            dispatch);
    });
}

void UninstallerScanService::showPercent(float percent) {
    sendShowPercent(static_cast<double>(percent));
}

void UninstallerScanService::done(const kelvra::FeatureInformationPtr& info, std::int64_t size) {
    generateAppsListDone(info, size);
}

void UninstallerScanService::generateAppsListDone(const kelvra::FeatureInformationPtr& info,
                                                  std::int64_t /*size*/) {
    LOG_DEBUG("Generate Apps List Done");
    if (info) {
        for (const auto& category : info->categoryInfo) {
            // Case-insensitive match, so "Unused" and "UNUSED" both get the tag. Every other
            // category loses any tag left from an earlier scan.
            if (QString::fromStdString(category->title).toLower() == QStringLiteral("unused")) {
                category->attachInfomation = std::string("Unused");
            } else {
                category->attachInfomation.reset();
            }
        }
    }
    const auto apps = applicationsOf(info);
    // Fixed here and compared with doneCount to detect the last application.
    totalCount = static_cast<std::int64_t>(apps.size());
    scanedFeatureInformation = info;
    for (const auto& app : apps) {
        // Reuses the node of an application that is already modelled, so categoryInformationModels
        // holds one node per application hash.
        if (auto node = nodeOf(categoryInformationModels, app)) {
            allAppsCategory.push_back(node);
        } else {
            node = std::make_shared<QVCategoryModel>(app);
            allAppsCategory.push_back(node);
            categoryInformationModels.push_back(node);
        }
    }
    // The list and nodes are stored before the stop is honoured, so what was listed stays
    // readable.
    if (isInterrupt) {
        LOG_DEBUG("#### Interruptted");
        if (currentModule) {
            // Lets the engine wind down the record before scanDone(true).
            engine_.suspendFinish(currentModule);
        }
        LOG_DEBUG("#### Suspend");
        finishScan(true);
        return;
    }
    if (apps.empty()) {
        // No job would ever end the run: it is complete as it stands.
        isScanning = false;
        sendShowPercent(1.0);
        finishScan(false);
        return;
    }
    scanAppInformation();
}

void UninstallerScanService::scanAppInformation() {
    // Reads the stored list, so this has work only after generateAppsListDone has kept a non-empty
    // one.
    const auto apps = applicationsOf(scanedFeatureInformation);
    if (apps.empty()) {
        return;
    }
    const auto record = currentModule;
    // post is taken now, on the main thread, so completions from these jobs are tied to this
    // start.
    const auto post = boundHop(true);
    const auto callbacks = engineCallbacks();
    // A copy, so the jobs on other threads call their own engine functions and never read engine_.
    auto engine = engine_;
    platform::dispatch::globalQueue()->async(
        [this, engine, apps, record, post, callbacks, dispatch = dispatchThread] {
            const auto paths =
                std::make_shared<const std::optional<std::vector<std::string>>>(engine.getAllCommonPath());
            for (const auto& app : apps) {
                platform::dispatch::globalQueue()->async(
                    [this, engine, app, record, post, callbacks, dispatch, paths] {
                        engine.scanListFromApps(
                            record, app, callbacks.progress, callbacks.showPercent, callbacks.singleDone,
                            [this, post](const kelvra::ScanFilesInformationPtr& totals,
                                         const kelvra::CategoryInformationPtr& done) {
                                // Every completion is posted to the main thread before
                                // scanAppInformationDone runs, so doneCount changes only there.
                                post([this, totals, done] { scanAppInformationDone(totals, done); });
                            },
                            *paths, dispatch);
                    });
            }
        });
}

void UninstallerScanService::scanAppInformationDone(const kelvra::ScanFilesInformationPtr& /*fileInfo*/,
                                                    const kelvra::CategoryInformationPtr& app) {
    ++doneCount;
    // Example: with 4 applications, the third completion reports 0.75; with a totalCount of 0 the
    // report is 1.0.
    sendShowPercent(totalCount > 0 ? static_cast<double>(doneCount) / static_cast<double>(totalCount) : 1.0);
    if (app) {
        if (const auto node = nodeOf(categoryInformationModels, app)) {
            // Marks the application's node as loaded; an application with no node is skipped.
            node->isLoading = false;
        }
    }
    // Only the last completion finishes the scan; earlier ones only report progress.
    if (doneCount != totalCount) {
        return;
    }
    // A stop during the application phase is honoured only after every job has reported.
    if (isInterrupt) {
        if (currentModule) {
            engine_.suspendFinish(currentModule);
        }
        sendShowPercent(0.0);
        finishScan(true);
        return;
    }
    // Drops repeated nodes and keeps the first of each in order, using QVCategoryModel's own
    // pointer hash and equality.
    std::unordered_set<QVCategoryModelPtr, QVCategoryModel::PtrHash, QVCategoryModel::PtrEqual> seen;
    std::vector<QVCategoryModelPtr> distinct;
    std::int64_t total = 0;
    for (const auto& node : categoryInformationModels) {
        if (seen.insert(node).second) {
            distinct.push_back(node);
            total += node->categoryInformation->size;
        }
    }
    categoryInformationModels = std::move(distinct);
    // The sum of each distinct node's size, with every node counted once.
    scanedTotalAmount = total;
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(false);
}
