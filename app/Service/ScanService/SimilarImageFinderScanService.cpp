/*
 * Runs the similar-picture search on top of RootScanService. start() records the feature step and
 * hands over to the base, which calls scanNext(). scanNext passes the chosen folders, the
 * similarity preference and this start's callbacks to scanEntry, and the engine's completion
 * arrives in done(). done() builds the single result node from the first category, applies the
 * first selection and counts the pictures, then reports 1.0 and finishes.
 */
#include "Service/ScanService/SimilarImageFinderScanService.h"

#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "Util/LogService.h"
#include "Util/PreferenceService.h"
#include "engine/similar/SimilarScanService.h"

SimilarImageFinderScanService& SimilarImageFinderScanService::shared() {
    // The heap instance is never deleted, so it is still there during static teardown.
    static auto* instance = new SimilarImageFinderScanService();
    return *instance;
}

SimilarImageFinderScanService::SimilarImageFinderScanService()
    : scanEntry([](const std::vector<platform::foundation::URL>& paths, const kelvra::FeatureInformationPtr& record,
                   std::int64_t level, ScanCallbacks callbacks,
                   std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done,
                   const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
          // The lambda captures nothing, so a test can replace scanEntry and change the search
          // without touching the driver.
          kelvra::SimilarScanService::scanSimilar(paths, record, "pro", level, std::move(callbacks.progress),
                                                  std::move(callbacks.showPercent), std::move(callbacks.singleDone),
                                                  std::move(done), dispatch);
      }) {}

std::vector<kelvra::FileInformationPtr> SimilarImageFinderScanService::allImagesData() const {
    // Empty before any completed scan; the first node wraps the category whose children are the
    // groups.
    if (categoryInformationModels.empty() || !categoryInformationModels.front()) return {};
    return categoryInformationModels.front()->categoryInformation->childrens;
}

void SimilarImageFinderScanService::setScanPaths(const std::vector<platform::foundation::URL>& paths) {
    scanPaths = paths;
}

void SimilarImageFinderScanService::stopScan() {
    stop();
}

void SimilarImageFinderScanService::initData() {
    RootScanService::initData();
    scanModules = {FeatureModuleInfo::shared().similarPhotoModule};
}

void SimilarImageFinderScanService::start() {
    // A second start while running returns before featureProcessObject is overwritten.
    if (isRunning()) return;
    featureProcessObject.emplace("Similar Image Finder", "Scan", "Before", 0.0);
    RootScanService::start();
}

void SimilarImageFinderScanService::scanNext() {
    scanNextWith([this](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
        // Read on every scan, so a changed preference takes effect at the next start.
        const std::int64_t level = PreferenceService::getSimilarPhoto();
        LOG_DEBUG("similarity level: {}", level);
        scanEntry(scanPaths, record, level, std::move(callbacks), engineInfoDone(), dispatch);
    });
}

void SimilarImageFinderScanService::showPercent(float percent) {
    sendShowPercent(static_cast<double>(percent));
}

bool SimilarImageFinderScanService::isInsidePhotosLibrary(const std::string& path) {
    static const std::string suffix = ".photoslibrary";
    // A hit counts only when the suffix ends the path or is followed by '/'. So
    // "/a/x.photoslibrary/b" matches and "/a/x.photoslibraryold/b" does not. Searching again from
    // at + 1 finds later hits.
    for (auto at = path.find(suffix); at != std::string::npos; at = path.find(suffix, at + 1)) {
        const auto end = at + suffix.size();
        if (end == path.size() || path[end] == '/') return true;
    }
    return false;
}

void SimilarImageFinderScanService::applyFirstSelection(const std::vector<kelvra::FileInformationPtr>& groups) {
    for (const auto& group : groups) {
        // -1 marks the group as mixed, since its pictures are ticked unevenly.
        group->state = -1;
        for (std::size_t i = 0; i < group->childrens.size(); ++i) {
            const auto& picture = group->childrens[i];
            // Example: a group of three pictures whose third lies inside a photo library gets the
            // states 0, 1, 0.
            picture->state = i == 0 || isInsidePhotosLibrary(picture->url.path()) ? 0 : 1;
        }
    }
}

void SimilarImageFinderScanService::done(const kelvra::FeatureInformationPtr& info, std::int64_t /*size*/) {
    // When stopped, no tree is built, but 1.0 is still reported before scanDone(true).
    if (isInterrupt) {
        sendShowPercent(1.0);
        finishScan(true);
        return;
    }
    if (info && !info->categoryInfo.empty() && info->categoryInfo.front()) {
        const auto& category = info->categoryInfo.front();
        category->state = -1;
        applyFirstSelection(category->childrens);
        // Replaces any earlier result with a single node over this category.
        categoryInformationModels = {std::make_shared<QVCategoryModel>(category)};
        for (const auto& group : category->childrens) {
            // Here scanedTotalAmount counts pictures, not bytes: groups of 3 and 4 pictures add 7.
            scanedTotalAmount += static_cast<std::int64_t>(group->childrens.size());
        }
    }
    // Cleared before finishScan runs, so the driver is no longer marked as scanning when the end
    // is reported.
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(false);
}
