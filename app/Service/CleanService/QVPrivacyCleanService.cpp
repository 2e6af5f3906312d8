/*
 * Drives the privacy clean on its own serial queue. setCleanData() keeps the scan's models and the
 * categories whose state is nonzero. callEngine() pairs each of those categories with a clean
 * function by its lower-cased title. On the queue it then collects the ticked records, runs the
 * functions in order with a fraction after each, and posts the counts to the main queue ahead of
 * allFinish(). refreshAfterClean() afterwards unticks and recounts the scan's tree. preClean() and
 * setCleanData() do nothing while isCleaning() holds, because the clean's fields are still in use.
 */
#include "Service/CleanService/QVPrivacyCleanService.h"

#include "Service/ScanService/QVPrivacyScanService.h"
#include "Util/LogService.h"
#include "engine/core/FilesKind.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string text) {
    // The cast to unsigned char keeps tolower defined for bytes above 127. Only single-byte
    // letters are lowered, so the title "Safari" matches "safari".
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

QVPrivacyCleanService& QVPrivacyCleanService::shared() {
    // The lambda runs once, so the scan driver's busy check is installed a single time and holds
    // this never-deleted driver.
    static auto* instance = [] {
        auto* made = new QVPrivacyCleanService();
        // Until a clean has ended the scan's tree is the clean's: no new scan may clear it.
        QVPrivacyScanService::shared().resultsBusy = [made] { return made->isCleaning(); };
        return made;
    }();
    return *instance;
}

QVPrivacyCleanService::QVPrivacyCleanService()
    : RootCleanService("Privacy CleaningSize: ", std::string("Privacy Clean")),
      queue_(platform::dispatch::makeSerialQueue("com.kelvra.privacy.clean")) {
    using Engine = kelvra::PrivacyCleanService;
    cleanFunctions = {
        {"safari", [](const kelvra::CategoryInformationPtr& c) { return Engine::cleanSafari(c); }},
        {"chrome", [](const kelvra::CategoryInformationPtr& c) { return Engine::cleanChrome(c); }},
        {"firefox", [](const kelvra::CategoryInformationPtr& c) { return Engine::cleanFirefox(c); }},
        {"application permissions",
         [](const kelvra::CategoryInformationPtr& c) { return Engine::cleanApplicationPermission(c); }},
        {"recent item", [](const kelvra::CategoryInformationPtr& c) { return Engine::cleanRecentItem(c); }},
    };
    // Reads the scan driver's models at each call rather than once here, so the refresh sees
    // whatever tree the scan holds when the clean ends.
    scanModels = [] { return QVPrivacyScanService::shared().categoryInformationModels; };
}

void QVPrivacyCleanService::preClean() {
    if (isCleaning()) {
        return;
    }
    RootCleanService::preClean();
    // These counters are not base fields, so they are reset here beside the base's.
    cleanedFileCount = 0;
    totalCount = 0;
    doneCount = 0;
}

void QVPrivacyCleanService::setCleanData(std::vector<QVCategoryModelPtr> cleanData) {
    if (isCleaning()) {
        return;
    }
    preClean();
    preCleanData = std::move(cleanData);
    for (const auto& model : preCleanData) {
        const auto& category = model ? model->categoryInformation : nullptr;
        // Any nonzero state takes part, so a partly ticked category is passed on too. Its kinds in
        // state 0 are filtered later, in tickedRecords().
        if (category && category->state != 0) {
            cleaningCategory.push_back(category);
        }
    }
}

namespace {

// The records the clean hands in: in the categories and kinds that are not 0, the records that are 1.
std::vector<kelvra::FileInformationPtr> tickedRecords(const std::vector<kelvra::CategoryInformationPtr>& categories,
                                                      std::int64_t& size) {
    std::vector<kelvra::FileInformationPtr> records;
    size = 0;
    for (const auto& category : categories) {
        for (const auto& kind : category->childrens) {
            if (!kind || kind->state == 0) {
                continue;
            }
            for (const auto& record : kind->childrens) {
                // Only state exactly 1 counts, and `size` sums the sizes of the records taken.
                if (record && record->state == 1) {
                    size += record->size;
                    records.push_back(record);
                }
            }
        }
    }
    return records;
}

}  // namespace

void QVPrivacyCleanService::callEngine(std::shared_ptr<kelvra::CleanServiceProtocol> finishService) {
    // totalCount counts every category, matched or not, so an unmatched one lowers the fractions.
    // With three categories and one unmatched, the Done screen hears about 33 and 67, then 100
    // from the end.
    totalCount = static_cast<std::int64_t>(cleaningCategory.size());
    doneCount = 0;
    // The work and its order are fixed here; a category no function cleans is passed over silently.
    std::vector<std::pair<kelvra::CategoryInformationPtr, CleanFunction>> work;
    for (const auto& category : cleaningCategory) {
        const std::string title = lowered(category->title);
        const auto found = std::find_if(cleanFunctions.begin(), cleanFunctions.end(),
                                        [&](const auto& entry) { return entry.first == title; });
        // An empty function marks an unmatched title; the worker skips it without counting it as
        // done.
        work.emplace_back(category, found != cleanFunctions.end() ? found->second : CleanFunction());
    }
    const float total = static_cast<float>(totalCount);
    // The worker gets its own copy of the category list, so a later change to cleaningCategory on
    // the main thread cannot alter what it walks.
    const auto categories = cleaningCategory;
    // The tree is the clean's until it ends, so the ticked records are taken here, off the GUI thread:
    // a history of a few hundred thousand records took a tenth of a second to walk.
    queue_->async([this, finishService, work = std::move(work), total, categories] {
        std::int64_t size = 0;
        auto taken = std::make_shared<std::vector<kelvra::FileInformationPtr>>(tickedRecords(categories, size));
        KELVRA_LOG_AT(spdlog::level::info, "setCleanData(cleanData:)", "Privacy CleaningSize: {}", size);
        std::vector<kelvra::FileInformationPtr> failed;
        std::int64_t done = 0;
        for (const auto& [category, clean] : work) {
            if (!clean) {
                continue;
            }
            auto [status, left] = clean(category);
            if (status == kelvra::PrivacyCleanService::PrivacyDeleteEnum::Fail) {
                failed.insert(failed.end(), left.begin(), left.end());
            }
            ++done;
            // The loop runs only when there is at least one category, so total is not 0 at this
            // division.
            finishService->percent(static_cast<float>(done) / total);
        }
        // Counted after every function has run, so the delete marks set by the cleaning are final.
        const auto erased = std::count_if(taken->begin(), taken->end(), [](const auto& record) {
            return record->deleteStatus == static_cast<std::int64_t>(kelvra::DeleteStatus::DeleteSuccess);
        });
        // Ahead of the end on the main queue: the end reads these.
        platform::dispatch::mainQueue()->async([this, taken, size, erased] {
            // Both this step and the base's allFinish() post to the serial main queue in turn, so
            // these fields are set before finish() runs refreshAfterClean() and cleanDone().
            cleaningFiles = std::move(*taken);
            cleaningFileCount = static_cast<std::int64_t>(cleaningFiles.size());
            cleaningFileSize = size;
            cleanedFileCount = erased;
        });
        // deleteSize is passed as 0, so the base stores a cleaned size of 0. The status is 1 with
        // "Error" only when some record failed.
        finishService->allFinish(categories, 0, failed, failed.empty() ? 0 : 1, failed.empty() ? "" : "Error");
    });
}

void QVPrivacyCleanService::refreshAfterClean(const std::vector<kelvra::CategoryInformationPtr>& /*finishCategory*/) {
    // finishCategory is ignored; the scan's own models are reset instead.
    doneCount = totalCount;
    for (const auto& model : scanModels ? scanModels() : std::vector<QVCategoryModelPtr>{}) {
        const auto& category = model ? model->categoryInformation : nullptr;
        if (!category) {
            continue;
        }
        category->state = 0;
        std::int64_t left = 0;
        for (const auto& kind : category->childrens) {
            kind->state = 0;
            for (const auto& record : kind->childrens) {
                record->state = 0;
            }
            left += static_cast<std::int64_t>(kind->childrens.size());
        }
        // The size becomes the number of records left, not bytes: two kinds holding 3 and 4
        // records give 7.
        category->size = left;
    }
}
