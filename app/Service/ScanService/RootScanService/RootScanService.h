#pragma once

#include "Data&DD/Data/FeatureProcessObject.h"
#include "Model/QVCategoryModel.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Service/ScanService/RootScanService/WeakDelegate.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "threading/SerialGCDService.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The base of the application's scan drivers: the records to scan, the results, the scan state and
// the delegate. Every field lives on the main thread. start() and stop() are called there; the
// engine's callbacks (made by engineCallbacks()) hop to the main queue before they reach a hook, and
// are dropped there when they belong to an earlier start, to another record than the current one,
// or to a start that has already ended. Progress and percentages are also dropped once stop() ran.
//
// Every accepted start() sends beforeScan() first and ends with exactly one scanDone(), on the main
// thread, also after stop() (once the engine's completion for the stopped record arrives).
class RootScanService {
public:
    using ScanResults = kelvra::SuperScanService::ScanResults;
    using ScanCallbacks = kelvra::SuperScanService::ScanCallbacks;
    using ScanEntry = std::function<void(const kelvra::FeatureInformationPtr& record, ScanCallbacks callbacks,
                                         const std::shared_ptr<threadloom::SerialGCDService>& dispatch)>;

    RootScanService();
    virtual ~RootScanService();
    RootScanService(const RootScanService&) = delete;
    RootScanService& operator=(const RootScanService&) = delete;

    std::shared_ptr<threadloom::SerialGCDService> dispatchThread;
    std::vector<kelvra::FeatureInformationPtr> scanModules;
    std::int64_t currentIndex = 0;
    std::int64_t doneCount = 0;
    std::int64_t totalCount = 0;
    kelvra::FeatureInformationPtr currentModule;
    std::vector<QVCategoryModelPtr> categoryInformationModels;
    std::int64_t scanedTotalAmount = 0;
    bool isScanning = false;
    bool isInterrupt = false;
    std::optional<FeatureProcessObject> featureProcessObject;

    // The Home screen is not owned: a delegate that is a QObject is forgotten when it is destroyed.
    ScanServiceProtocol* scanDelegate() const;
    void setScanDelegate(ScanServiceProtocol* delegate);

    // False when a record to scan is missing from the catalogue: start() then sends beforeScan() and
    // scanDone(true) without scanning.
    virtual bool isAvailable() const;

    // Resets position and results for a new scan; leaves scanModules, the delegate, the flags and
    // the run record alone.
    virtual void initData();
    // Ignored while a scan runs or is stopping.
    virtual void start();
    // Asks the engine to stop every record; the interrupted scanDone() follows the engine's completion.
    virtual void stop();
    virtual void scanNext() {}
    virtual void process(const std::string& /*path*/, std::int64_t /*size*/) {}
    // This record's fraction, 0 to 1.
    virtual void showPercent(float /*percent*/) {}
    virtual void singleDone(std::int64_t /*ret*/, std::int64_t /*size*/) {}
    virtual void done(const ScanResults& /*dict*/) {}
    // For entries whose completion hands back the record and a size.
    virtual void done(const kelvra::FeatureInformationPtr& /*info*/, std::int64_t /*size*/) {}

    // True from an accepted start() until its scanDone().
    bool isRunning() const { return running_; }

    // For the quit: stops every driver's running scan and runs the main queue until each has sent
    // its scanDone() or `wait` has passed, so no engine walk is left calling back into a process
    // that tears itself down. True when none runs any more. Main thread only.
    static bool stopAll(std::chrono::milliseconds wait);

protected:
    // The four callbacks for an engine entry scanning the current record, bound to this start.
    ScanCallbacks engineCallbacks();
    // The record-and-size completion, bound the same way.
    std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> engineInfoDone();
    // A poster that runs a hook on the main queue under the same rule, for engine completions of
    // other shapes; `whileInterrupted` keeps the hook after stop() (completions must still arrive).
    std::function<void(std::function<void()>)> boundHop(bool whileInterrupted);

    // Scans the record at currentIndex through `entry`, or ends the scan when none is left. A record
    // whose engine run is still in its start state would be refused silently: the scan ends
    // interrupted instead of waiting for ever.
    void scanNextWith(const ScanEntry& entry);
    // The completion of one record of a driver that scans its records in turn: keeps the results
    // and moves on, or ends the scan interrupted after stop().
    void recordDone(const ScanResults& dict);
    // Puts each returned file list into the record's category at that position (the engine keys its
    // results by position), sets the category's size from the totals and adds it to the total.
    void storeRecordResults(const kelvra::FeatureInformationPtr& record, const ScanResults& dict);
    // One node per category of the records scanned so far, then 1.0 and scanDone(isInterrupt).
    void finishAllRecords();

    void sendBeforeScan();
    void sendShowPercent(double percent);
    // Ends this start with scanDone(interrupted); later calls for the same start do nothing.
    void finishScan(bool interrupted);

private:
    // Runs `hook` on the main queue if the driver behind `alive` still exists and the start and
    // record it was made for are still current. Called from engine threads, so it touches no driver
    // before it is back on the main thread: the driver may be gone by then (the quit destroys it).
    static void hop(const std::weak_ptr<RootScanService*>& alive, std::uint64_t generation, std::int64_t index,
                    bool whileInterrupted, std::function<void()> hook);

    std::shared_ptr<RootScanService*> alive_;  // weak copies in callbacks outlive a destroyed driver safely
    std::uint64_t generation_ = 0;
    bool running_ = false;
    WeakDelegate<ScanServiceProtocol> delegate_;
};
