/*
 * Drives the system junk scan over the catalogue's junk modules, one at a time. initData chooses
 * the modules by full disk access and restores each category's first-seen state. scanNext hands
 * the module at currentIndex to moduleEntry or to its engine entry. After each engine completion
 * stores its results, moduleFinished advances the index and calls scanNext again. Once the index
 * passes the end, finishRun builds one node per category. showPercent folds per-module progress
 * into one rising overall figure, and a stop ends the run through finishInterrupted at the next
 * completion.
 */
#include "Service/ScanService/SystemJunkScanService.h"

#include "Service/PermissionService.h"
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "Util/LogService.h"
#include "engine/junk/EmailScanService.h"
#include "engine/junk/PhotoScanService.h"
#include "engine/junk/SystemScanService.h"
#include "engine/junk/TrashBinScanService.h"
#include "engine/junk/iTunesScanService.h"
#include "platform/foundation/FileAttributes.h"

#include <unordered_map>

namespace {

// Compared in both scanModule and trashBinDone, so the trash module is routed and recognised by
// this one title.
constexpr const char* kTrashTitle = "Trash Bins";

// The state each registry category had when first scanned, on the main thread. Kept for the
// process, as the registry's records are.
std::unordered_map<const kelvra::CategoryInformation*, std::int64_t>& catalogueStates() {
    // Keyed by the category record's address, so each record keeps one stored state however many
    // runs see it.
    static std::unordered_map<const kelvra::CategoryInformation*, std::int64_t> states;
    return states;
}

}  // namespace

SystemJunkScanService& SystemJunkScanService::shared() {
    static SystemJunkScanService instance;
    return instance;
}

SystemJunkScanService::SystemJunkScanService() = default;

void SystemJunkScanService::initData() {
    RootScanService::initData();
    preScanPercent = 0;
    scanPercent = 0;
    sectionPercent = 0;
    // Read at every run, so granting full disk access takes effect at the next start.
    hasPermission_ = PermissionService::default_().authorizationStatus() ==
                     PermissionService::FDAAuthorizationStatus::authorized;
    const FeatureModuleInfo& registry = FeatureModuleInfo::shared();
    scanModules = {registry.systemJunkModule, registry.iPhotoJunkModule};
    if (hasPermission_) {
        scanModules.insert(scanModules.end(),
                           {registry.mailTrashModule, registry.itunesJunkModule, registry.trashBinModule});
    }
    // Every run starts from the catalogue's ticks: the end of a run and a clean leave categories at 0,
    // and the engine gives a category's files its state.
    for (const auto& module : scanModules) {
        if (!module) {
            continue;
        }
        for (const auto& category : module->categoryInfo) {
            const auto [first, inserted] =
                catalogueStates().try_emplace(category.get(), category->state.load());
            category->state = first->second;
        }
    }
}

void SystemJunkScanService::start() {
    // A start during a run or its stop returns here and leaves the current run's state untouched.
    if (isRunning()) {
        LOG_INFO("A system junk scan or its stop is under way; this start is ignored");
        return;
    }
    RootScanService::start();
}

void SystemJunkScanService::scanNext() {
    // The index is past the last module, so the run is complete and the result nodes are built.
    if (currentIndex >= static_cast<std::int64_t>(scanModules.size())) {
        // Cleared so that no module counts as current once the run has ended.
        currentModule = nullptr;
        finishRun();
        return;
    }
    scanNextWith([this](const kelvra::FeatureInformationPtr& module, ScanCallbacks callbacks,
                        const std::shared_ptr<threadloom::SerialGCDService>&) {
        if (moduleEntry) {
            // A test entry receives the driver's dispatchThread, not the dispatch argument passed
            // in by the base.
            moduleEntry(module, std::move(callbacks), dispatchThread);
        } else {
            scanModule(module, std::move(callbacks));
        }
    });
}

void SystemJunkScanService::scanModule(const kelvra::FeatureInformationPtr& module, ScanCallbacks callbacks) {
    const std::string& title = module->title;
    // The title chooses the engine entry; any title not matched here goes to the system junk
    // entry.
    if (title == "iTunes Junk") {
        kelvra::iTunesScanService::scaniTunesJunk(module, "pro", callbacks.progress, callbacks.showPercent,
                                                  callbacks.singleDone, callbacks.done, dispatchThread);
    } else if (title == "Email Junk") {
        kelvra::EmailScanService::scanEmailJunk(module, "pro", callbacks.progress, callbacks.showPercent,
                                                callbacks.singleDone, callbacks.done, dispatchThread);
    } else if (title == kTrashTitle) {
        // The trash entry completes with a feature record and a size through engineInfoDone(), so
        // it lands in done(info, size), not done(dict).
        kelvra::TrashBinScanService::scanTrashBin(module, "pro", callbacks.progress, callbacks.showPercent,
                                                  callbacks.singleDone, engineInfoDone(), "", dispatchThread);
    } else if (title == "iPhoto Junk") {
        kelvra::PhotoScanService::scaniPhotoJunk(module, "pro", callbacks.progress, callbacks.showPercent,
                                                 callbacks.singleDone, callbacks.done, dispatchThread);
    } else {
        kelvra::SystemScanService::scanSystemJunk(module, "pro", callbacks.progress, callbacks.showPercent,
                                                  callbacks.singleDone, callbacks.done, dispatchThread);
    }
}

void SystemJunkScanService::showPercent(float percent) {
    if (percent < 1.0f) {
        // A report of 1.0 or more is not stored, because moduleFinished counts the finished module
        // through sectionPercent.
        scanPercent = percent;
    }
    // Example with five modules: two finished (sectionPercent 2) and the third at 0.5 give (0.5 +
    // 2) / 5 = 0.5.
    const float overall = (scanPercent + sectionPercent) / static_cast<float>(scanModules.size());
    // Only a rise is sent, so resetting scanPercent between modules never moves the bar backwards.
    if (overall > preScanPercent) {
        preScanPercent = overall;
        sendShowPercent(static_cast<double>(overall));
    }
}

void SystemJunkScanService::done(const ScanResults& dict) {
    // A stop takes effect at the next module completion: this module's results are not kept and no
    // further module starts.
    if (isInterrupt) {
        finishInterrupted();
        return;
    }
    if (currentModule) {
        for (const auto& [key, result] : dict) {
            for (const auto& category : currentModule->categoryInfo) {
                // Results are keyed by finder ID. A key with no matching category is ignored, and
                // break stops at the first match.
                if (category->finderID() != key) {
                    continue;
                }
                category->childrens = result.first;
                // The size is file bytes plus folder bytes, or 0 when the engine reports no
                // totals.
                category->size = result.second ? result.second->fileSize + result.second->folderSize : 0;
                scanedTotalAmount += category->size;
                break;
            }
        }
    }
    moduleFinished();
}

void SystemJunkScanService::done(const kelvra::FeatureInformationPtr& info, std::int64_t size) {
    trashBinDone(info, size);
}

void SystemJunkScanService::trashBinDone(const kelvra::FeatureInformationPtr& featureModule,
                                         std::int64_t size) {
    if (isInterrupt) {
        finishInterrupted();
        return;
    }
    if (currentModule && currentModule->title == kTrashTitle && featureModule) {
        currentModule->categoryInfo = featureModule->categoryInfo;
        // The user's own trash needs no privilege here: what the user may remove is removed directly
        // (with its .trashinfo), and only the rest goes to the helper.
        for (const auto& category : currentModule->categoryInfo) {
            for (const auto& record : category->childrens) {
                // Only records the engine marked undeletable are checked again; records already
                // deletable keep their flag.
                if (!record->canDelete) {
                    record->canDelete =
                        platform::foundation::FileAttributes::isDeletablePath(record->url.path());
                }
            }
        }
        if (!currentModule->categoryInfo.empty()) {
            // The whole trash size goes onto the first category.
            currentModule->categoryInfo.front()->size = size;
        }
        scanedTotalAmount += size;
    }
    moduleFinished();
}

void SystemJunkScanService::moduleFinished() {
    // All three updates must come before scanNext, which reads them to pick the next module and to
    // compute percentages.
    ++currentIndex;
    sectionPercent += 1.0f;
    scanPercent = 0;
    scanNext();
}

void SystemJunkScanService::finishInterrupted() {
    sendShowPercent(0.0);
    finishScan(true);
}

void SystemJunkScanService::finishRun() {
    for (const auto& module : scanModules) {
        for (const auto& category : module->categoryInfo) {
            // Categories of size 0 or less are unticked before their nodes are built.
            if (category->size < 1) {
                category->state = 0;
            }
            categoryInformationModels.push_back(std::make_shared<QVCategoryModel>(category));
        }
    }
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(isInterrupt);
}
