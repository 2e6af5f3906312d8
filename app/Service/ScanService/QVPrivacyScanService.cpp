/*
 * Runs the privacy scan through a replaceable engine entry and turns the result into one category
 * model per browser category. engineEntry defaults to the engine's scanPrivacy. scanNext() calls
 * it through the base's scanNextWith(), together with the record-and-size completion that brings
 * done() to the main thread. done() keeps only the categories whose title names a browser and
 * sizes each by the number of entries in its kinds. detectWhetherBrowsersAreRunning() looks for
 * the same three browsers among the running applications, by bundle identifier.
 */
#include "Service/ScanService/QVPrivacyScanService.h"

#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "engine/privacy/PrivacyScanService.h"
#include "kit/Workspace.h"

#include <algorithm>
#include <cctype>

QVPrivacyScanService& QVPrivacyScanService::shared() {
    static auto* instance = new QVPrivacyScanService();
    return *instance;
}

QVPrivacyScanService::QVPrivacyScanService() {
    // The default entry forwards the progress callbacks by copy and the completion by move. A
    // replacement must keep this signature.
    engineEntry = [](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                     std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done,
                     const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
        kelvra::PrivacyScanService::scanPrivacy(record, "pro", callbacks.progress, callbacks.showPercent,
                                                callbacks.singleDone, std::move(done), dispatch);
    };
}

const std::vector<QString>& QVPrivacyScanService::browserIdentifiers() {
    // A function static, built on the first call and shared by every later caller.
    static const std::vector<QString> identifiers{QStringLiteral("com.google.Chrome"), QStringLiteral("com.apple.Safari"),
                                                  QStringLiteral("org.mozilla.firefox")};
    return identifiers;
}

bool QVPrivacyScanService::isBrowserTitle(const std::string& title) {
    std::string lower = title;
    // Each byte goes through unsigned char so values above 127 never reach tolower as negatives.
    // "Safari" becomes "safari" and matches; "Safari Extensions" does not.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "chrome" || lower == "safari" || lower == "firefox";
}

void QVPrivacyScanService::initData() {
    RootScanService::initData();
    // The catalogue record is used directly, so every scan writes into the same record. A null
    // field makes isAvailable() false.
    scanModules = {FeatureModuleInfo::shared().privacyModuleInfo};
}

void QVPrivacyScanService::start() {
    // Both refusals come before emplace, so a refused start leaves the run record untouched.
    if (isRunning() || (resultsBusy && resultsBusy())) {
        return;
    }
    featureProcessObject.emplace("Privacy", "Scan", "Before", 0.0);
    RootScanService::start();
}

void QVPrivacyScanService::scanNext() {
    scanNextWith([this](const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                        const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
        engineEntry(record, std::move(callbacks), engineInfoDone(), dispatch);
    });
}

void QVPrivacyScanService::showPercent(float percent) {
    sendShowPercent(static_cast<double>(percent));
}

// The engine's size is ignored: sizes here are counts of entries, not bytes.
void QVPrivacyScanService::done(const kelvra::FeatureInformationPtr& info, std::int64_t /*size*/) {
    if (info) {
        for (const auto& category : info->categoryInfo) {
            // Null entries and categories with any other title are dropped and get no model.
            if (!category || !isBrowserTitle(category->title)) {
                continue;
            }
            std::int64_t records = 0;
            // Entries are counted two levels down. A Chrome category whose kinds hold 3 and 5
            // entries gets size 8, and 8 is added to the total.
            for (const auto& kind : category->childrens) {
                records += kind ? static_cast<std::int64_t>(kind->childrens.size()) : 0;
            }
            category->size = records;
            // Added rather than set, so the total sums over the browsers. initData() reset it to 0
            // at start.
            scanedTotalAmount += records;
            categoryInformationModels.push_back(std::make_shared<QVCategoryModel>(category));
        }
    }
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(false);
}

std::vector<kit::RunningApplicationPtr> QVPrivacyScanService::detectWhetherBrowsersAreRunning() const {
    std::vector<kit::RunningApplicationPtr> browsers;
    for (const auto& application : kit::Workspace::shared().runningApplications()) {
        // Only applications with the regular activation policy count. One with a browser's
        // identifier under any other policy is skipped.
        if (!application || application->activationPolicy != kit::RunningApplication::ActivationPolicy::regular) {
            continue;
        }
        const auto& ids = browserIdentifiers();
        // An exact, case-sensitive comparison of the bundle identifier with the three identifiers.
        if (std::find(ids.begin(), ids.end(), application->bundleIdentifier) != ids.end()) {
            browsers.push_back(application);
        }
    }
    return browsers;
}
