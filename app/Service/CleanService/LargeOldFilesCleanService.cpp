#include "Service/CleanService/LargeOldFilesCleanService.h"

#include "Util/LogService.h"
#include "engine/clean/CleanService.h"
#include "platform/dispatch/Dispatch.h"

// What the engine holds during one clean: moves each call to the main queue and drops it there when
// the driver is gone or has started another clean since.
class LargeOldFilesCleanService::Forwarder : public kelvra::CleanServiceProtocol {
public:
    Forwarder(std::weak_ptr<LargeOldFilesCleanService*> driver, std::uint64_t generation)
        : driver_(std::move(driver)), generation_(generation) {}

    void allFinish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory, std::int64_t deleteSize,
                   const std::vector<kelvra::FileInformationPtr>& errorFiles, int errorStatus,
                   const std::string& errorStr) override {
        post([=](LargeOldFilesCleanService& driver) {
            driver.allFinish(finishCategory, deleteSize, errorFiles, errorStatus, errorStr);
        });
    }
    void progress(std::int64_t size, const std::string& path) override {
        post([=](LargeOldFilesCleanService& driver) { driver.progress(size, path); });
    }
    void percent(float percent) override {
        post([=](LargeOldFilesCleanService& driver) { driver.percent(percent); });
    }

private:
    void post(std::function<void(LargeOldFilesCleanService&)> call) {
        platform::dispatch::mainQueue()->async([driver = driver_, generation = generation_, call = std::move(call)] {
            const auto self = driver.lock();
            if (!self || (*self)->generation_ != generation || !(*self)->cleaning_) return;
            call(**self);
        });
    }

    std::weak_ptr<LargeOldFilesCleanService*> driver_;
    std::uint64_t generation_;
};

LargeOldFilesCleanService& LargeOldFilesCleanService::shared() {
    static auto* instance = new LargeOldFilesCleanService();
    return *instance;
}

LargeOldFilesCleanService::LargeOldFilesCleanService()
    : cleanEntry(&kelvra::CleanService::cleanLargeAndOldCategorys),
      alive_(std::make_shared<LargeOldFilesCleanService*>(this)) {}

LargeOldFilesCleanService::~LargeOldFilesCleanService() {
    alive_.reset();
}

CleanProtocol* LargeOldFilesCleanService::cleanDelegate() const {
    if (delegateIsObject_ && !delegateObject_) return nullptr;
    return delegate_;
}

void LargeOldFilesCleanService::setCleanDelegate(CleanProtocol* delegate) {
    delegate_ = delegate;
    auto* object = dynamic_cast<QObject*>(delegate);
    delegateIsObject_ = object != nullptr;
    delegateObject_ = object;
}

void LargeOldFilesCleanService::setCleanData(const kelvra::CategoryInformationPtr& cleanData) {
    preClean();
    preCleanData = cleanData;
    if (!cleanData || !cleanData->childrenCateogry) return;
    for (const auto& category : *cleanData->childrenCateogry) {
        if (category->state.load() != 0 && category->size != 0) cleaningCategory.push_back(category);
    }
    for (const auto& file : cleanData->childrens) {
        if (file->state.load() == 0) continue;
        cleaningFileSize += file->size;
        ++cleaningFileCount;
        cleaningFiles.push_back(file);
    }
    LOG_INFO("Large&OldFiles CleaningSize: {}", cleaningFileSize);
}

void LargeOldFilesCleanService::preClean() {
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

void LargeOldFilesCleanService::startClean() {
    if (cleaning_) {
        LOG_INFO("A large and old files clean is already running; this start is ignored");
        return;
    }
    featureProcessObject.emplace("Large And Old File Clean", "Clean", "Before", 0.0);
    cleaning_ = true;
    ++generation_;
    if (!preCleanData) {
        allFinish({}, 0, {}, 0, "");
        return;
    }
    cleanEntry(preCleanData, kelvra::CleanServiceType::LargeAndOldFile,
               std::make_shared<Forwarder>(alive_, generation_));
}

void LargeOldFilesCleanService::progress(std::int64_t /*size*/, const std::string& /*path*/) {}

void LargeOldFilesCleanService::percent(float percent) {
    if (auto* delegate = cleanDelegate()) delegate->cleanPercent(percent);
}

void LargeOldFilesCleanService::allFinish(const std::vector<kelvra::CategoryInformationPtr>& finishCategory,
                                          std::int64_t deleteSize,
                                          const std::vector<kelvra::FileInformationPtr>& failedFiles,
                                          int status, const std::string& errorStr) {
    cleanedCategory = finishCategory;
    cleanedFileSize = deleteSize;
    errorFiles = failedFiles;
    errorStatus = status;
    errorDescription = errorStr;
    if (!errorStr.empty()) LOG_ERROR("{}, {}", status, errorStr);
    cleaning_ = false;
    if (auto* delegate = cleanDelegate()) {
        delegate->cleanPercent(100);
        delegate->cleanDone(false);
    }
}
