/*
 * Shared helpers for the junk scan tests: a lock-guarded record of every callback one scan makes,
 * builders for a feature and its categories, sorted record titles, the engine log text, and a
 * fixture. The fixture gives each test its own temp folder as HOME and XDG_DATA_HOME, plus a
 * serial dispatch service. A test builds a feature, starts a scan with a Delivery's callbacks,
 * then calls waitFinished on the main thread before reading the fields.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/LogService.h"
#include "engine/core/SuperScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace junktest {

using kelvra::SuperScanService;

// What one scan delivered. Callbacks come on the main queue and on the caller's serial queue, so
// every field is read and written under the lock.
struct Delivery {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::int64_t>> progress;
    std::vector<float> percents;
    std::vector<std::pair<std::int64_t, std::int64_t>> singleDone;
    std::vector<SuperScanService::ScanResults> done;
    std::vector<bool> completedOnMain;  // per singleDone and done, in arrival order

    // Each callback captures this, so the Delivery must outlive the scan and any late callback it
    // makes.
    SuperScanService::ProgressCallback progressCallback() {
        return [this](const std::string& path, std::int64_t size) {
            std::lock_guard lock(mutex);
            progress.emplace_back(path, size);
        };
    }
    SuperScanService::ShowPercentCallback percentCallback() {
        return [this](float value) {
            std::lock_guard lock(mutex);
            percents.push_back(value);
        };
    }
    SuperScanService::SingleDoneCallback singleDoneCallback() {
        return [this](std::int64_t key, std::int64_t size) {
            std::lock_guard lock(mutex);
            singleDone.emplace_back(key, size);
            // Completion callbacks also note whether they ran on the main thread. singleDone and
            // done share this one list.
            completedOnMain.push_back(platform::dispatch::isMainThread());
        };
    }
    SuperScanService::DoneCallback doneCallback() {
        return [this](const SuperScanService::ScanResults& results) {
            std::lock_guard lock(mutex);
            done.push_back(results);
            completedOnMain.push_back(platform::dispatch::isMainThread());
        };
    }
    bool finished() {
        std::lock_guard lock(mutex);
        return !done.empty();
    }
    // Pumps the main queue until done arrived and the ticker reported 1.0, then a little longer so
    // that anything delivered twice would show.
    bool waitFinished(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // Both conditions must hold, so a scan that reports done but never ticks to exactly 1.0
        // makes this return false once limit passes.
        bool arrived = platform::dispatch::runMainUntil(
            [this] {
                std::lock_guard lock(mutex);
                return !done.empty() && !percents.empty() && percents.back() == 1.0f;
            },
            limit);
        // A 20 ms pump with a predicate that never holds lets stray or repeated deliveries land
        // before the test counts them.
        platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(20));
        return arrived;
    }
};

// Starts with no categories. addCategory appends them and links each one back to this feature.
inline kelvra::FeatureInformationPtr makeFeature(std::int64_t finderID) {
    return std::make_shared<kelvra::FeatureInformation>(
        finderID, 1, "", "Feature", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
}

inline kelvra::CategoryInformationPtr addCategory(const kelvra::FeatureInformationPtr& feature,
                                                  std::int64_t finderID, std::int64_t kind,
                                                  std::vector<std::filesystem::path> folders,
                                                  std::int64_t state = 1) {
    std::vector<platform::foundation::URL> urls;
    for (const auto& folder : folders)
        urls.push_back(
            platform::foundation::URL::fileURL(folder.string(), !std::filesystem::is_regular_file(folder)));
    auto category = std::make_shared<kelvra::CategoryInformation>(
        state, finderID, "Category " + std::to_string(finderID), "", 0, "", kind, std::move(urls),
        std::vector<kelvra::FileInformationPtr>{}, feature, std::any(), 0, false);
    // Categories keep the order in which addCategory was called, since each is pushed onto the
    // feature.
    feature->categoryInfo.push_back(category);
    return category;
}

inline std::vector<std::string> titles(const std::vector<kelvra::FileInformationPtr>& records) {
    std::vector<std::string> names;
    for (const auto& record : records) names.push_back(record->title);
    // Sorting makes comparisons independent of the order in which records were produced.
    std::sort(names.begin(), names.end());
    return names;
}

// Everything the engine log holds so far.
inline std::string engineLogText() {
    // Flushing first makes the latest lines visible in the file before it is read.
    kelvra::LogService::shard().flush();
    std::ifstream in(kelvra::LogService::shard().logPath().path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::shared_ptr<threadloom::SerialGCDService> makeDispatch() {
    return std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
}

// Engine log and home inside the test's folder.
class JunkScanTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Members are built in declaration order, so the temp folder exists before HOME and
    // XDG_DATA_HOME point into it. In reverse, the variables are restored before the folder is
    // removed.
    testsupport::ScopedEnv home{"HOME", dir.path().string()};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
    std::shared_ptr<threadloom::SerialGCDService> dispatch = makeDispatch();
};

}  // namespace junktest
