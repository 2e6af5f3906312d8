/*
 * Holds the shared clean flow. startClean() checks the running flag and the member's consent,
 * records the run, and calls the member's callEngine(). The engine's percent() and allFinish()
 * answers are reposted to the main queue through onMain(). There finish() refreshes the scan
 * results, reports 100, stores the outcome, clears the running flag and tells the delegate. alive_
 * is the token that lets posted steps find out whether the driver still exists.
 */
#include "Service/CleanService/RootCleanService.h"

#include "Util/LogService.h"
#include "platform/dispatch/Dispatch.h"

RootCleanService::RootCleanService(std::string cleaningSizeLabel, std::optional<std::string> processName)
    : cleaningSizeLabel_(std::move(cleaningSizeLabel)),
      processName_(std::move(processName)),
      alive_(std::make_shared<RootCleanService*>(this)) {}

RootCleanService::~RootCleanService() {
    // Dropping the token makes the lock in every posted step fail, so steps still queued after
    // destruction do nothing.
    alive_.reset();
}

CleanProtocol* RootCleanService::cleanDelegate() const {
    return delegate_.get();
}

void RootCleanService::setCleanDelegate(CleanProtocol* delegate) {
    delegate_.set(delegate);
}

void RootCleanService::preClean() {
    cleaningCategory.clear();
    cleaningFiles.clear();
    cleanedCategory.clear();
    errorFiles.clear();
    cleaningFileSize = 0;
    cleaningFileCount = 0;
    cleanedFileSize = 0;
    errorStatus = 0;
    errorDescription.clear();
}

bool RootCleanService::takeCategory(const kelvra::CategoryInformationPtr& category) {
    // A null, unticked or empty category is skipped. Only its direct children in state exactly 1
    // are taken, never deeper ones.
    if (!category || category->state == 0 || category->size == 0) {
        return false;
    }
    cleaningCategory.push_back(category);
    for (const auto& file : category->childrens) {
        if (file->state == 1) {
            takeFile(file);
        }
    }
    return true;
}

void RootCleanService::takeFile(const kelvra::FileInformationPtr& file) {
    cleaningFileSize += file->size;
    ++cleaningFileCount;
    cleaningFiles.push_back(file);
}

void RootCleanService::logCleaningSize(const char* function) const {
    KELVRA_LOG_AT(spdlog::level::info, function, "{}{}", cleaningSizeLabel_, cleaningFileSize);
}

void RootCleanService::startClean() {
    if (cleaning_) {
        LOG_ERROR("A clean of this feature is still running; this start is ignored");
        return;
    }
    if (!canStartClean()) {
        return;
    }
    if (processName_) {
        featureProcessObject.emplace(*processName_, "Clean", "Before");
    }
    // Set before callEngine(), so a start made while the engine call is still running is refused.
    cleaning_ = true;
    // The driver outlives every clean it starts (drivers are process-wide, and a test's driver
    // waits for its cleanDone), so the engine may hold it without owning it.
    callEngine(std::shared_ptr<kelvra::CleanServiceProtocol>(this, [](kelvra::CleanServiceProtocol*) {}));
}

void RootCleanService::progress(std::int64_t /*size*/, const std::string& /*path*/) {}

void RootCleanService::percent(float percent) {
    // The engine's fraction becomes a percentage: 0.25 is reported as 25.
    onMain([this, percent] { sendPercent(percent * 100.0f); });
}

void RootCleanService::allFinish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory,
                                 std::int64_t deleteSize,
                                 const std::vector<kelvra::FileInformationPtr>& errorFiles, int errorStatus,
                                 const std::string& errorStr) {
    // The arguments are captured by copy, since the engine's vectors may be gone by the time the
    // main queue runs the step.
    onMain([this, finishCategory, deleteSize, errorFiles, errorStatus, errorStr] {
        finish(finishCategory, deleteSize, errorFiles, errorStatus, errorStr);
    });
}

void RootCleanService::finish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory,
                              std::int64_t deleteSize, const std::vector<kelvra::FileInformationPtr>& failed,
                              int status, const std::string& errorStr) {
    // Runs first, so the scan's nodes show what is left before the delegate hears 100.
    refreshAfterClean(finishCategory);
    sendPercent(100.0f);
    if (keepsCleanedCategory()) {
        cleanedCategory = finishCategory;
    }
    cleanedFileSize = deleteSize;
    errorFiles = failed;
    errorStatus = status;
    errorDescription = errorStr;
    if (!errorStr.empty()) {
        LOG_ERROR_AT("allFinish(finishCategory:deleteSize:errorFiles:errorStatus:errorStr:)", "{}, {}",
                     status, errorStr);
    }
    // Cleared before cleanDone(), so the delegate may start the next clean from inside that call.
    cleaning_ = false;
    if (auto* delegate = cleanDelegate()) {
        delegate->cleanDone(false);
    }
}

void RootCleanService::sendPercent(float percent) {
    if (auto* delegate = cleanDelegate()) {
        delegate->cleanPercent(percent);
    }
}

void RootCleanService::onMain(std::function<void()> step) {
    std::weak_ptr<RootCleanService*> alive = alive_;
    platform::dispatch::mainQueue()->async([alive, step = std::move(step)] {
        if (alive.lock()) {
            step();
        }
    });
}
