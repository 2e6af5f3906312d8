/*
 * Implements the shared scan lifecycle. start() resets state through initData(), tells the
 * delegate, checks the records and calls the subclass's scanNext(). Subclasses pass their engine
 * entry to scanNextWith(). Every engine callback is posted through hop() to the main queue, where
 * it runs only if the driver still exists and the start generation and record index it captured
 * are still current. Drivers that scan records in turn feed each completion to recordDone(), which
 * stores the results and advances currentIndex until finishAllRecords(). Every path ends in
 * finishScan(), which lets at most one scanDone() out per start. A process-wide list of live
 * drivers serves stopAll().
 */
#include "Service/ScanService/RootScanService/RootScanService.h"

#include "Util/LogService.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <mutex>

namespace {

// Every driver that exists, for the quit. Never destroyed: drivers kept in function statics leave
// it during the process's exit.
struct Drivers {
    // Guards list while drivers are constructed or destroyed and while stopAll() reads it.
    std::mutex mutex;
    std::vector<RootScanService*> list;
};

Drivers& drivers() {
    // Allocated on the heap and never freed, so it still exists when drivers' destructors run
    // during exit.
    static auto* instance = new Drivers();
    return *instance;
}

}  // namespace

RootScanService::RootScanService()
    : dispatchThread(
          std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default)),
      alive_(std::make_shared<RootScanService*>(this)) {
    std::lock_guard lock(drivers().mutex);
    drivers().list.push_back(this);
}

RootScanService::~RootScanService() {
    // Reset first, so any hop that runs after this finds the weak pointer expired and skips its
    // hook.
    alive_.reset();
    std::lock_guard lock(drivers().mutex);
    std::erase(drivers().list, this);
}

bool RootScanService::stopAll(std::chrono::milliseconds wait) {
    // A lambda rather than one list taken at the start, so the wait below sees drivers as they
    // finish. The lock is held only while copying, never while stop() runs.
    const auto running = [] {
        std::lock_guard lock(drivers().mutex);
        std::vector<RootScanService*> list;
        std::copy_if(drivers().list.begin(), drivers().list.end(), std::back_inserter(list),
                     [](const RootScanService* driver) { return driver->isRunning(); });
        return list;
    };
    for (RootScanService* driver : running()) {
        driver->stop();
    }
    // The interrupted scanDone() comes with the engine's completion, which hops through the main queue.
    return platform::dispatch::runMainUntil([&running] { return running().empty(); }, wait);
}

ScanServiceProtocol* RootScanService::scanDelegate() const {
    return delegate_.get();
}

void RootScanService::setScanDelegate(ScanServiceProtocol* delegate) {
    delegate_.set(delegate);
}

bool RootScanService::isAvailable() const {
    // An empty scanModules counts as available. scanNextWith() then finds no record and ends the
    // scan at once, with scanDone(false).
    for (const auto& record : scanModules) {
        if (!record) {
            return false;
        }
    }
    return true;
}

void RootScanService::initData() {
    currentIndex = 0;
    currentModule = nullptr;
    doneCount = 0;
    totalCount = 0;
    categoryInformationModels.clear();
    // shrink_to_fit also asks to release the storage of the previous scan's models, not just the
    // elements.
    categoryInformationModels.shrink_to_fit();
    scanedTotalAmount = 0;
}

void RootScanService::start() {
    if (running_) {
        return;
    }
    // running_ is set first so that a nested start() from beforeScan() is ignored. generation_
    // grows so that hop() drops callbacks bound to any earlier start.
    running_ = true;
    ++generation_;
    isScanning = true;
    isInterrupt = false;
    // initData() is virtual, and subclasses rebuild scanModules in it, so availability can only be
    // checked after it.
    initData();
    sendBeforeScan();
    if (!isAvailable()) {
        LOG_ERROR("A record of this feature is missing from the catalogue; the scan does not run");
        isInterrupt = true;
        finishScan(true);
        return;
    }
    scanNext();
}

void RootScanService::stop() {
    // Ignored when no scan runs or a stop is already under way, so a second stop() sends no second
    // stopScan().
    if (!running_ || isInterrupt) {
        return;
    }
    // The flag goes first: stopScan() makes the ticker report 1.0 at once, which must be dropped.
    isScanning = false;
    isInterrupt = true;
    for (const auto& record : scanModules) {
        if (record) {
            // stopScan() only asks. The driver stays running until the engine's completion comes
            // back through hop() with whileInterrupted true.
            kelvra::SuperScanService::stopScan(record);
        }
    }
}

void RootScanService::hop(const std::weak_ptr<RootScanService*>& alive, std::uint64_t generation,
                          std::int64_t index, bool whileInterrupted, std::function<void()> hook) {
    platform::dispatch::mainQueue()->async(
        [alive, generation, index, whileInterrupted, hook = std::move(hook)] {
            // Everything from here runs on the main thread, so reading the driver's fields needs
            // no lock.
            const auto self = alive.lock();
            if (!self) {
                return;
            }
            RootScanService& driver = **self;
            // Drops callbacks from a start that has ended, from an earlier start, or from a record
            // already passed. For example, progress for record 0 arriving after currentIndex
            // became 1 is ignored.
            if (!driver.running_ || driver.generation_ != generation || driver.currentIndex != index) {
                return;
            }
            // After stop() only completions get through, so the stopped record can still end the
            // scan.
            if (driver.isInterrupt && !whileInterrupted) {
                return;
            }
            hook();
        });
}

RootScanService::ScanCallbacks RootScanService::engineCallbacks() {
    // The engine may call these after the driver is gone: they hold the driver only weakly, and the
    // hooks use `this` only once hop() has found it alive on the main thread.
    const std::weak_ptr<RootScanService*> alive = alive_;
    const std::uint64_t generation = generation_;
    const std::int64_t index = currentIndex;
    ScanCallbacks callbacks;
    // `this` is captured but used only inside the hook, which hop() runs after confirming the
    // driver is alive.
    callbacks.progress = [this, alive, generation, index](const std::string& path, std::int64_t size) {
        hop(alive, generation, index, false, [this, path, size] { process(path, size); });
    };
    callbacks.showPercent = [this, alive, generation, index](float percent) {
        hop(alive, generation, index, false, [this, percent] { showPercent(percent); });
    };
    callbacks.singleDone = [this, alive, generation, index](std::int64_t ret, std::int64_t size) {
        hop(alive, generation, index, false, [this, ret, size] { singleDone(ret, size); });
    };
    callbacks.done = [this, alive, generation, index](const ScanResults& dict) {
        // Completions pass whileInterrupted true so that stop() still leads to scanDone().
        hop(alive, generation, index, true, [this, dict] { done(dict); });
    };
    return callbacks;
}

std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> RootScanService::engineInfoDone() {
    const std::weak_ptr<RootScanService*> alive = alive_;
    const std::uint64_t generation = generation_;
    const std::int64_t index = currentIndex;
    return [this, alive, generation, index](const kelvra::FeatureInformationPtr& info, std::int64_t size) {
        hop(alive, generation, index, true, [this, info, size] { done(info, size); });
    };
}

std::function<void(std::function<void()>)> RootScanService::boundHop(bool whileInterrupted) {
    const std::uint64_t generation = generation_;
    const std::int64_t index = currentIndex;
    std::weak_ptr<RootScanService*> alive = alive_;
    // Captures the same three values as the callbacks. The caller's hook decides what it does with
    // the driver.
    return [alive, generation, index, whileInterrupted](std::function<void()> hook) {
        hop(alive, generation, index, whileInterrupted, std::move(hook));
    };
}

void RootScanService::scanNextWith(const ScanEntry& entry) {
    // An index that is negative or past the end gives null, which ends the scan with the results
    // gathered so far.
    currentModule = currentIndex >= 0 && currentIndex < static_cast<std::int64_t>(scanModules.size())
                        ? scanModules[static_cast<std::size_t>(currentIndex)]
                        : nullptr;
    if (!currentModule) {
        finishAllRecords();
        return;
    }
    const auto state = kelvra::SuperScanService::scanStatus(currentModule->finderID);
    if (state == static_cast<std::int64_t>(kelvra::SuperScanService::ScanState::start)) {
        LOG_ERROR("The engine still runs an earlier scan of feature {}; this scan ends",
                  currentModule->finderID);
        isInterrupt = true;
        // Ends directly through finishScan(true), without finishAllRecords(), so records already
        // scanned get no models.
        finishScan(true);
        return;
    }
    // The callbacks are bound here, with currentIndex already pointing at this record.
    entry(currentModule, engineCallbacks(), dispatchThread);
}

void RootScanService::recordDone(const ScanResults& dict) {
    // After stop() the stopped record's results are discarded and no models are built.
    if (isInterrupt) {
        finishScan(true);
        return;
    }
    storeRecordResults(currentModule, dict);
    // The index moves before scanNext(), so hop() drops callbacks still pending for the finished
    // record.
    ++currentIndex;
    scanNext();
}

void RootScanService::storeRecordResults(const kelvra::FeatureInformationPtr& record,
                                         const ScanResults& dict) {
    if (!record) {
        return;
    }
    for (const auto& [position, result] : dict) {
        // Keys outside the record's categories are skipped. With 3 categories, keys 0 to 2 are
        // stored, and a key of 3 or -1 is ignored.
        if (position < 0 || position >= static_cast<std::int64_t>(record->categoryInfo.size())) {
            continue;
        }
        const auto& category = record->categoryInfo[static_cast<std::size_t>(position)];
        category->childrens = result.first;
        // A result without totals counts as 0. Otherwise file and folder sizes add up: 1 200 + 800
        // gives 2 000, set on the category and added to the running total.
        const std::int64_t size = result.second ? result.second->fileSize + result.second->folderSize : 0;
        category->size = size;
        scanedTotalAmount += size;
    }
}

void RootScanService::finishAllRecords() {
    // Capped at the number of records. A full scan reaches here with currentIndex equal to
    // scanModules.size().
    const auto scanned = std::min<std::int64_t>(currentIndex, static_cast<std::int64_t>(scanModules.size()));
    for (std::int64_t i = 0; i < scanned; ++i) {
        // Null records are skipped rather than dereferenced.
        if (const auto& record = scanModules[static_cast<std::size_t>(i)]) {
            for (const auto& category : record->categoryInfo) {
                categoryInformationModels.push_back(std::make_shared<QVCategoryModel>(category));
            }
        }
    }
    isScanning = false;
    sendShowPercent(1.0);
    finishScan(isInterrupt);
}

void RootScanService::sendBeforeScan() {
    if (auto* delegate = scanDelegate()) {
        delegate->beforeScan();
    }
}

void RootScanService::sendShowPercent(double percent) {
    if (auto* delegate = scanDelegate()) {
        delegate->showPercent(percent);
    }
}

void RootScanService::finishScan(bool interrupted) {
    // Stops a second end of the same start, for example a late completion after finishScan(true)
    // was already called directly.
    if (!running_) {
        return;
    }
    // running_ is cleared before the delegate is called, so a start() made from inside scanDone()
    // is accepted.
    running_ = false;
    isScanning = false;
    if (auto* delegate = scanDelegate()) {
        delegate->scanDone(interrupted);
    }
}
