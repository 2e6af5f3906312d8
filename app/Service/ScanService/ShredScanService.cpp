/*
 * Keeps the process-wide list of shred candidates and drives one shred of its checked items.
 * setPreShredFiles and addPreShredFiles build the list. shredStart sends the URLs of items in
 * state 1 through the replaceable `shred` call. Its completion writes each reported outcome back
 * into the matching item, then calls the handler with the bytes freed and the paths that failed.
 */
#include "Service/ScanService/ShredScanService.h"

#include <algorithm>

ShredScanService& ShredScanService::shared() {
    // Allocated on first call and never deleted, so the returned reference stays valid for the
    // whole process.
    static ShredScanService* const service = new ShredScanService();
    return *service;
}

void ShredScanService::setPreShredFiles(const std::vector<platform::foundation::URL>& urls) {
    shredData.clear();
    for (const auto& url : urls) shredData.push_back(std::make_shared<ShredModel>(url));
}

void ShredScanService::addPreShredFiles(const std::vector<platform::foundation::URL>& urls) {
    for (const auto& url : urls) {
        // Linear search for each URL, so adding m URLs to n items costs about m·n comparisons.
        const bool listed = std::any_of(shredData.begin(), shredData.end(),
                                        [&](const ShredModelPtr& item) { return item->url == url; });
        if (!listed) shredData.push_back(std::make_shared<ShredModel>(url));
    }
}

void ShredScanService::shredStart(FinishHandler finishHandler) {
    std::vector<platform::foundation::URL> request;
    for (const auto& item : shredData) {
        // Only checked items (state 1) go to the engine; unchecked items keep their state and
        // outcome.
        if (item->state == 1) request.push_back(item->url);
    }
    shred(request, [this, finishHandler = std::move(finishHandler)](
                                     bool /*allSucceeded*/, const kelvra::ShreadService::Answer& answer) {
        std::int64_t total = 0;
        std::vector<std::string> errorFiles;
        for (const auto& [path, outcome] : answer) {
            // Matched by path string; the first listed item with that path takes the outcome.
            const auto found = std::find_if(shredData.begin(), shredData.end(),
                                            [&](const ShredModelPtr& item) { return item->url.path() == path; });
            if (found == shredData.end()) continue;
            const ShredModelPtr& item = *found;
            // Code 0 is success, and any other code lists the path as failed. For example,
            // outcomes {a:0, b:5} for items of sizes 10 and 20 give a total of 10 and errorFiles
            // [b].
            if (outcome.first != 0) errorFiles.push_back(path);
            item->shredState = outcome.first;
            item->description = outcome.second;
            item->state = 0;
            if (outcome.first == 0) total += item->size;
        }
        if (finishHandler) finishHandler(total, errorFiles);
    });
}
