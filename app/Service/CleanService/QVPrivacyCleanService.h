#pragma once

#include "Data&DD/Data/FeatureProcessObject.h"
#include "Model/QVCategoryModel.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "engine/privacy/PrivacyCleanService.h"
#include "platform/dispatch/Queue.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The privacy clean driver: takes the ticked part of the privacy scan's categories and erases it
// through the privacy engine, one category after the other on a serial queue of its own (large
// histories and busy stores take seconds, which must not freeze the window). Every report reaches the
// delegate on the main thread, in order; at the end the scan's categories are unticked and recounted
// there before cleanDone(). Fields are main-thread only; while a clean runs the result tree is the
// clean's.
class QVPrivacyCleanService {
public:
    static QVPrivacyCleanService& shared();

    QVPrivacyCleanService();
    QVPrivacyCleanService(const QVPrivacyCleanService&) = delete;
    QVPrivacyCleanService& operator=(const QVPrivacyCleanService&) = delete;

    std::optional<FeatureProcessObject> featureProcessObject;
    std::vector<QVCategoryModelPtr> preCleanData;
    std::vector<kelvra::CategoryInformationPtr> cleaningCategory;
    std::vector<kelvra::FileInformationPtr> cleaningFiles;
    // The handed-in records the engine marked deleted.
    std::int64_t cleanedFileCount = 0;
    std::vector<kelvra::FileInformationPtr> errorFiles;
    std::int64_t totalCount = 0;
    std::int64_t doneCount = 0;

    // The Done screen is not owned: a delegate that is a QObject is forgotten when it is destroyed.
    CleanProtocol* cleanDelegate() const;
    void setCleanDelegate(CleanProtocol* delegate);

    // The engine function for each lower-cased category title, tested in this order. Tests replace
    // them; each runs on the driver's queue.
    using CleanFunction = std::function<kelvra::PrivacyCleanService::CleanResult(const kelvra::CategoryInformationPtr&)>;
    std::vector<std::pair<std::string, CleanFunction>> cleanFunctions;
    // The categories unticked and recounted at the end: the privacy scan's models.
    std::function<std::vector<QVCategoryModelPtr>()> scanModels;

    // Resets the working lists, keeps `cleanData` and collects the categories that are not 0 and, in
    // their kinds that are not 0, the records that are 1. Ignored while a clean runs.
    virtual void setCleanData(std::vector<QVCategoryModelPtr> cleanData);
    virtual void preClean();
    // Returns at once; ignored while a clean runs.
    virtual void startClean();
    virtual ~QVPrivacyCleanService() = default;

    // From startClean() until cleanDone() has been sent.
    bool isCleaning() const { return cleaning_; }

private:
    void finish();

    platform::dispatch::QueuePtr queue_;
    bool cleaning_ = false;
    CleanProtocol* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;
};
