#pragma once

#include "Model/ShredModel.h"
#include "engine/clean/ShreadService.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The shredder's list for the whole process and the driver of its shreds. Every call, and the engine's
// completion, runs on the main thread; nothing here is locked.
class ShredScanService {
public:
    using FinishHandler = std::function<void(std::int64_t size, const std::vector<std::string>& errorFiles)>;

    static ShredScanService& shared();
    ShredScanService() = default;
    virtual ~ShredScanService() = default;

    using ShredCall =
        std::function<void(const std::vector<platform::foundation::URL>& urls, kelvra::ShreadService::Completion finish)>;

    // The engine's shredder, and the call that hands it the URLs (tests replace the call).
    std::shared_ptr<kelvra::ShreadService> shredService = std::make_shared<kelvra::ShreadService>();
    ShredCall shred = [service = shredService](const std::vector<platform::foundation::URL>& urls,
                                                kelvra::ShreadService::Completion finish) {
        service->shred(urls, std::move(finish));
    };
    std::vector<ShredModelPtr> shredData;

    // Replaces the list with one new item per URL (a URL given twice gives two items).
    virtual void setPreShredFiles(const std::vector<platform::foundation::URL>& urls);
    // Appends an item for each URL not yet in the list (URL equality); items already there stay as
    // they are.
    virtual void addPreShredFiles(const std::vector<platform::foundation::URL>& urls);
    // Shreds the checked items in list order. `finishHandler` runs exactly once, on the main queue,
    // when the engine has reported: the sizes (taken when the items were added) of those shredded, and
    // the paths that failed. Each reported item gets its outcome and is unchecked; the first item of a
    // reported path takes the outcome, and an outcome whose path is no longer listed is dropped.
    virtual void shredStart(FinishHandler finishHandler);
};
