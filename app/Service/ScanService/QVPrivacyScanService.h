#pragma once

#include "Service/ScanService/RootScanService/RootScanService.h"
#include "kit/RunningApplication.h"

#include <functional>
#include <string>
#include <vector>

// The privacy scan driver: runs the engine's privacy scan over the catalogue's privacy record and
// keeps the Safari, Chrome and Firefox categories, each sized by its number of records. Main thread
// only; the engine's callbacks reach it there through the base.
class QVPrivacyScanService : public RootScanService {
public:
    static QVPrivacyScanService& shared();

    QVPrivacyScanService();

    // The engine call; tests replace it with a scripted one. Must return at once and call the
    // completion exactly once.
    using PrivacyEntry = std::function<void(const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                                            std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done,
                                            const std::shared_ptr<threadloom::SerialGCDService>& dispatch)>;
    PrivacyEntry engineEntry;

    // While it answers true (a clean of the results runs) start() is refused.
    std::function<bool()> resultsBusy;

    void initData() override;
    void start() override;
    void scanNext() override;
    void process(const std::string& /*path*/, std::int64_t /*size*/) override {}
    void showPercent(float percent) override;
    void singleDone(std::int64_t /*ret*/, std::int64_t /*size*/) override {}
    using RootScanService::done;
    void done(const kelvra::FeatureInformationPtr& info, std::int64_t size) override;

    // The running Safari, Chrome and Firefox applications that are regular (not headless).
    std::vector<kit::RunningApplicationPtr> detectWhetherBrowsersAreRunning() const;

    // "chrome", "safari" or "firefox" once lower-cased, nothing else.
    static bool isBrowserTitle(const std::string& title);
    // Identifiers of the browsers, in the order they are tested.
    static const std::vector<QString>& browserIdentifiers();
};
