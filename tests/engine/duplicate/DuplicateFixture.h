#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileHashUnit.h"
#include "engine/duplicate/DuplicateScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace duplicatetest {

namespace fs = std::filesystem;
using kelvra::DuplicateScanService;
using Kind = DuplicateScanService::DuplicateKind;

// What one scan delivered; `done` arrives on engine queues, the ticker on the main queue.
struct Delivery {
    std::mutex mutex;
    int doneCount = 0;
    std::int64_t bytes = -1;
    std::vector<float> percents;
    std::atomic<int> unexpected{0};  // progress or singleDone, which the engine never calls

    DuplicateScanService::Done doneCallback() {
        return [this](const kelvra::FeatureInformationPtr&, std::int64_t size) {
            std::lock_guard lock(mutex);
            ++doneCount;
            bytes = size;
        };
    }
    DuplicateScanService::ShowPercent percentCallback() {
        return [this](float value) {
            std::lock_guard lock(mutex);
            percents.push_back(value);
        };
    }
    int dones() {
        std::lock_guard lock(mutex);
        return doneCount;
    }
    // Pumps the main queue until done came and the ticker reached 1.0, then a little longer so
    // that a second done would show.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const bool arrived = platform::dispatch::runMainUntil(
            [this] {
                std::lock_guard lock(mutex);
                return doneCount > 0 && !percents.empty() && percents.back() == 1.0f;
            },
            limit);
        platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
        return arrived;
    }
};

// A duplicate feature (finderID 7, as the catalogue gives it) with its result category, a home
// folder and the engine log inside a temporary folder.
class DuplicateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        DuplicateScanService::setLimitSize(0);
        DuplicateScanService::setChildrenCateogryDict(
            {{3, "Media"}, {0, "File"}, {1, "Folder"}, {2, "Document"}, {4, "Picture"}, {5, "Other"}, {6, "Archive"}});
        kelvra::FileHashUnit::shard().scanState = 0;
    }
    void TearDown() override {
        DuplicateScanService::setStageHookForTesting({});
        DuplicateScanService::setLimitSize(512);
    }

    // Writes a file whose bytes depend only on `seed` and `size`.
    fs::path file(const std::string& relative, std::size_t size, char seed) const {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i % 7));
        return dir.write(relative, bytes);
    }

    platform::foundation::URL url(const fs::path& path) const {
        return platform::foundation::URL::fileURL(path.string());
    }

    // Starts a scan of `paths`; does not wait.
    void start(const std::vector<fs::path>& paths, Delivery& delivery) {
        std::vector<platform::foundation::URL> urls;
        for (const auto& path : paths) urls.push_back(url(path));
        DuplicateScanService::scanDuplicate(
            feature, urls, "pro", [&delivery](const std::string&, std::int64_t) { ++delivery.unexpected; },
            delivery.percentCallback(), [&delivery](std::int64_t, std::int64_t) { ++delivery.unexpected; },
            delivery.doneCallback(), dispatch, platform::dispatch::QoS::Default);
    }

    // Scans `paths` to the end and gives the published result category.
    kelvra::CategoryInformationPtr scan(const std::vector<fs::path>& paths, Delivery& delivery) {
        start(paths, delivery);
        EXPECT_TRUE(delivery.wait());
        EXPECT_EQ(delivery.dones(), 1);
        EXPECT_EQ(delivery.unexpected.load(), 0);
        return feature->categoryInfo.front();
    }

    // Each group's copies as paths relative to the test folder, sorted; groups sorted.
    std::vector<std::vector<std::string>> groups(const kelvra::CategoryInformationPtr& result) const {
        std::vector<std::vector<std::string>> all;
        for (const auto& group : result->childrens) {
            std::vector<std::string> copies;
            for (const auto& copy : group->childrens)
                copies.push_back(fs::path(copy->url.path()).lexically_relative(dir.path()).string());
            std::sort(copies.begin(), copies.end());
            all.push_back(copies);
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    testsupport::TempDir dir;
    fs::path home = dir.path() / "users" / "me";
    testsupport::ScopedEnv homeEnv{"HOME", home.string()};
    testsupport::ScopedEnv dataEnv{"XDG_DATA_HOME", (dir.path() / "data").string()};
    std::shared_ptr<threadloom::SerialGCDService> dispatch =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    kelvra::FeatureInformationPtr feature = [] {
        auto made = std::make_shared<kelvra::FeatureInformation>(
            7, 1, "", "Duplicates", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
        made->categoryInfo.push_back(std::make_shared<kelvra::CategoryInformation>(
            0, 70, "Duplicate Files", "", 0, "", 1, std::vector<platform::foundation::URL>{},
            std::vector<kelvra::FileInformationPtr>{}, made, std::any(), 0, false));
        return made;
    }();
};

}  // namespace duplicatetest
