/*
 * Drives the app uninstall clean. setCleanData() keeps the app nodes and the feature record, then
 * walks each app that takes part for its ticked files, counting duplicates once. callEngine()
 * hands the apps and the record to a replaceable engine entry. The engine's fractions reach the
 * delegate unscaled through this class's own alive token. allFinish() recomputes the removed size
 * from the taken files before the base's relay. At the end refreshAfterClean() rebuilds the scan
 * driver's app nodes from the record's "all" category.
 */
#include "Service/CleanService/UninstallerCleanService.h"

#include "Service/ScanService/UninstallerScanService.h"
#include "engine/clean/CleanService.h"
#include "engine/core/FilesKind.h"
#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <set>
#include <tuple>
#include <unordered_set>

namespace {

// A record's identity for counting: two records are one file when these four agree.
using FileKey = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::string>;

FileKey keyOf(const kelvra::FileInformationPtr& file) {
    return {file->finderID(), file->parentFinderID, file->size, file->url.absoluteString()};
}

void collectTicked(const kelvra::FileInformationPtr& file, std::set<FileKey>& seen,
                   std::vector<kelvra::FileInformationPtr>& out) {
    // A file in state 1 is taken whole without walking its children, state -1 is descended into,
    // and any other state is skipped. The seen set makes a file reached under two apps count once.
    if (file->state == 1) {
        if (seen.insert(keyOf(file)).second) {
            out.push_back(file);
        }
    } else if (file->state == -1) {
        for (const auto& child : file->childrens) {
            collectTicked(child, seen, out);
        }
    }
}

}  // namespace

UninstallerCleanService& UninstallerCleanService::shared() {
    static UninstallerCleanService instance;
    return instance;
}

// The default entry; the two-argument constructor lets another entry and another scan driver be
// passed in.
UninstallerCleanService::CleanEntry UninstallerCleanService::engineEntry() {
    return [](const std::vector<kelvra::CategoryInformationPtr>& categories,
              std::shared_ptr<kelvra::CleanServiceProtocol> receiver,
              const kelvra::FeatureInformationPtr& record) {
        kelvra::CleanService::cleanCategorys(categories, kelvra::CleanServiceType::Uninstall,
                                             std::move(receiver), record);
    };
}

UninstallerCleanService::UninstallerCleanService()
    : UninstallerCleanService(&UninstallerScanService::shared(), engineEntry()) {}

UninstallerCleanService::UninstallerCleanService(UninstallerScanService* scanDriver, CleanEntry entry)
    : RootCleanService("Uninstaller CleaningSize: ", std::string("App Uninstaller Clean")),
      scanDriver_(scanDriver),
      entry_(std::move(entry)),
      alive_(std::make_shared<UninstallerCleanService*>(this)) {}

UninstallerCleanService::~UninstallerCleanService() {
    alive_.reset();
}

void UninstallerCleanService::setCleanData(const std::vector<QVCategoryModelPtr>& cleanData,
                                           const kelvra::FeatureInformationPtr& record) {
    preClean();
    preCleanData = cleanData;
    featureInfo = record;
    std::set<FileKey> seen;
    std::vector<kelvra::FileInformationPtr> files;
    for (const auto& node : cleanData) {
        const auto& app = node->categoryInformation;
        // Apps with state 0 or size 0 are left out, the same rule as the base's takeCategory().
        if (app->state == 0 || app->size == 0) {
            continue;
        }
        cleaningCategory.push_back(app);
        for (const auto& file : app->childrens) {
            collectTicked(file, seen, files);
        }
    }
    // Files are taken only after every app is walked, so the logged size already excludes
    // duplicates.
    for (const auto& file : files) {
        takeFile(file);
    }
    logCleaningSize(__func__);
}

void UninstallerCleanService::callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) {
    entry_(cleaningCategory, std::move(finishService), featureInfo);
}

void UninstallerCleanService::percent(float percent) {
    // The base relays fractions as 0 to 100; this clean's Done screen takes them as they come.
    std::weak_ptr<UninstallerCleanService*> alive = alive_;
    platform::dispatch::mainQueue()->async([alive, percent] {
        if (const auto self = alive.lock()) {
            // The value reaches cleanPercent() unscaled, unlike the base's multiplication by 100.
            if (auto* receiver = (*self)->cleanDelegate()) receiver->cleanPercent(percent);
        }
    });
}

void UninstallerCleanService::allFinish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory,
                                        std::int64_t /*deleteSize*/,
                                        const std::vector<kelvra::FileInformationPtr>& failed, int status,
                                        const std::string& errorStr) {
    // The records are the engine's until this answer; nothing else writes them now.
    std::set<FileKey> failedKeys;
    for (const auto& file : failed) {
        failedKeys.insert(keyOf(file));
    }
    std::int64_t removed = 0;
    // The engine's deleteSize is ignored. A taken file counts only when it is not in the failed
    // list and is marked DeleteSuccess. With files of 100 and 50 bytes where the second failed,
    // removed is 100.
    for (const auto& file : cleaningFiles) {
        if (!failedKeys.count(keyOf(file)) &&
            file->deleteStatus == static_cast<std::int64_t>(kelvra::DeleteStatus::DeleteSuccess)) {
            removed += file->size;
        }
    }
    RootCleanService::allFinish(finishCategory, removed, failed, status, errorStr);
}

void UninstallerCleanService::refreshAfterClean(
    const std::vector<kelvra::CategoryInformationPtr>& /*finishCategory*/) {
    auto& scan = *scanDriver_;
    scan.categoryInformationModels.clear();
    // Only the first category titled "all", in any letter case, is used. Without one, the driver's
    // model list stays empty and allAppsCategory is unchanged.
    for (const auto& category : featureInfo->categoryInfo) {
        if (QString::fromStdString(category->title).toLower() != QStringLiteral("all")) {
            continue;
        }
        std::vector<QVCategoryModelPtr> nodes;
        for (const auto& app :
             category->childrenCateogry.value_or(std::vector<kelvra::CategoryInformationPtr>{})) {
            auto node = std::make_shared<QVCategoryModel>(app);
            node->isLoading = false;
            nodes.push_back(node);
        }
        scan.allAppsCategory = nodes;
        scan.categoryInformationModels = nodes;
        break;
    }
    // Duplicate nodes, as PtrEqual judges them, are dropped while the first occurrence and the
    // order are kept.
    std::unordered_set<QVCategoryModelPtr, QVCategoryModel::PtrHash, QVCategoryModel::PtrEqual> seen;
    std::vector<QVCategoryModelPtr> distinct;
    for (const auto& node : scan.categoryInformationModels) {
        if (seen.insert(node).second) {
            distinct.push_back(node);
        }
    }
    scan.categoryInformationModels = std::move(distinct);
}
