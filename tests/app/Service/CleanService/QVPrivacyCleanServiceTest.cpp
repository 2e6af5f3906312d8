/*
 * Tests for QVPrivacyCleanService. The driver takes scan models, keeps the categories whose state
 * is not 0, and runs the cleanFunctions entry whose key is the category title in lower case. The
 * fixture replaces every entry with one that records its key and erases ticked records through
 * eraseTicked. It also routes scanModels to the fixture's own model list. Each run reports percent
 * steps and a closing 100, then "done", all on the main thread. Afterwards every state in the tree
 * is reset to 0 and each category's size equals the number of records left. The last test checks
 * that the shared scan service reports its results as busy while a clean is running.
 */
#include "Service/CleanService/QVPrivacyCleanService.h"

#include "Service/ScanService/QVPrivacyScanService.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;
using Result = kelvra::PrivacyCleanService::CleanResult;
using Status = kelvra::PrivacyCleanService::PrivacyDeleteEnum;

namespace {

// A category whose kinds hold records with the given states; kind and category states as given.
struct Tree {
    // Wraps the category the driver is handed.
    QVCategoryModelPtr model;
    CategoryInformationPtr category;
    // The kind entries in order, kept so a test can reach them directly.
    std::vector<FileInformationPtr> kinds;
};

// Each pair is a kind state plus the states of that kind's records. Records point back to both
// their kind and the category; kinds point back to the category.
Tree tree(const std::string& title, std::int64_t state, const std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>& kinds) {
    Tree t;
    t.category = std::make_shared<kelvra::CategoryInformation>(
        state, 0, title, "", 0, "", static_cast<std::int64_t>(kelvra::CategoryInfomationKind::Privacy),
        std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
    for (const auto& [kindState, records] : kinds) {
        auto kind = std::make_shared<kelvra::FileInformation>(kindState, 0, 0, "kind", "", 0, kelvra::Date{},
                                                              platform::foundation::URL(), "", true, false, std::any(),
                                                              std::vector<FileInformationPtr>{}, t.category, 3, 0, nullptr);
        for (const std::int64_t recordState : records) {
            kind->childrens.push_back(std::make_shared<kelvra::FileInformation>(
                recordState, 0, 0, "record", "", 0, kelvra::Date{}, platform::foundation::URL(), "", true, false,
                std::any(), std::vector<FileInformationPtr>{}, t.category, 3, 0, kind));
        }
        // Kinds go straight under the category's childrens, which is the level eraseTicked walks.
        t.category->childrens.push_back(kind);
        t.kinds.push_back(kind);
    }
    t.model = std::make_shared<QVCategoryModel>(t.category);
    return t;
}

// Erases the ticked records of ticked-or-mixed kinds the way the engine does, failing those listed.
Result eraseTicked(const CategoryInformationPtr& category, std::size_t failFirst = 0) {
    std::vector<FileInformationPtr> failed;
    for (const auto& kind : category->childrens) {
        if (kind->state == 0) continue;
        std::vector<FileInformationPtr> kept;
        for (const auto& record : kind->childrens) {
            if (record->state != 1) {
                kept.push_back(record);
            } else if (failed.size() < failFirst) {
                record->deleteStatus = static_cast<std::int64_t>(kelvra::DeleteStatus::DeleteError);
                failed.push_back(record);
                kept.push_back(record);
            } else {
                record->deleteStatus = static_cast<std::int64_t>(kelvra::DeleteStatus::DeleteSuccess);
            }
        }
        kind->childrens = kept;
    }
    return {failed.empty() ? Status::Success : Status::Fail, failed};
}

struct Recorder : CleanProtocol {
    std::vector<std::string> calls;
    bool offMain = false;
    void cleanPercent(float percent) override {
        // Latches to true as soon as any call arrives off the main thread.
        offMain = offMain || !platform::dispatch::isMainThread();
        char text[32];
        // Two decimals let a step of a third compare as "33.33".
        std::snprintf(text, sizeof text, "%.2f", percent);
        calls.push_back(text);
    }
    void cleanProgress(std::int64_t, const std::string&) override { calls.push_back("progress"); }
    void cleanDone(bool interrupted) override {
        offMain = offMain || !platform::dispatch::isMainThread();
        calls.push_back(interrupted ? "done interrupted" : "done");
    }
};

class PrivacyCleanDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver_.setCleanDelegate(&recorder_);
        driver_.scanModels = [this] { return models_; };
        // Keeps each key but replaces its function. The title is copied into an init-capture
        // because a structured binding cannot be captured by a lambda before C++20.
        for (auto& [title, function] : driver_.cleanFunctions) {
            function = [this, title = title](const CategoryInformationPtr& category) {
                cleaned_.push_back(title);
                return eraseTicked(category, failFirst_);
            };
        }
    }
    // models_ is set first, so scanModels returns the same list the driver is handed. Only a plain
    // "done" ends the wait, so an interrupted end runs the full 5 s and returns false.
    bool runClean(std::vector<QVCategoryModelPtr> models) {
        models_ = models;
        driver_.setCleanData(models);
        driver_.startClean();
        return platform::dispatch::runMainUntil([&] { return !recorder_.calls.empty() && recorder_.calls.back() == "done"; }, 5s);
    }

    QVPrivacyCleanService driver_;
    Recorder recorder_;
    std::vector<QVCategoryModelPtr> models_;
    std::vector<std::string> cleaned_;
    std::size_t failFirst_ = 0;
};

}  // namespace

// Chrome is at 0 and is skipped, even though its records are ticked. Firefox is mixed: only the
// ticked record under its mixed kind is taken, and the ticked record under its kind at 0 is not.
// Three categories step by a third, then repeat 100 at the close. Opera has no function, so its
// two ticked records count toward cleaningFiles (2 + 1 = 3) but only the one record under "recent
// item" is erased.
TEST_F(PrivacyCleanDriverTest, CleansWhatIsTickedAndLeavesTheScanUntickedAndRecounted) {
    struct Case {
        const char* what;
        std::vector<Tree> trees;
        std::vector<std::string> cleaned;
        std::vector<std::string> calls;
        std::size_t files;
        std::int64_t erased;
    };
    const std::vector<Case> cases{
        {"nothing ticked", {tree("Safari", 0, {{0, {0, 0}}})}, {}, {"100.00", "done"}, 0, 0},
        {"an unticked category is passed over, whatever is ticked in it",
         {tree("Chrome", 0, {{1, {1, 1}}}), tree("Firefox", -1, {{-1, {1, 0}}, {0, {1}}})},
         {"firefox"}, {"100.00", "100.00", "done"}, 1, 1},
        {"three categories in steps of a third",
         {tree("Safari", 1, {{1, {1}}}), tree("Chrome", 1, {{1, {1, 1}}}), tree("Firefox", 1, {{1, {1}}})},
         {"safari", "chrome", "firefox"}, {"33.33", "66.67", "100.00", "100.00", "done"}, 4, 4},
        {"a title no function cleans counts nothing as erased",
         {tree("Opera", 1, {{1, {1, 1}}}), tree("recent item", 1, {{1, {1}}})},
         {"recent item"}, {"50.00", "100.00", "done"}, 3, 1},
    };
    // One driver serves every case, so each run must replace the previous selection and outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_.calls.clear();
        cleaned_.clear();
        std::vector<QVCategoryModelPtr> models;
        for (const auto& t : c.trees) models.push_back(t.model);
        ASSERT_TRUE(runClean(models));
        EXPECT_EQ(cleaned_, c.cleaned);
        EXPECT_EQ(recorder_.calls, c.calls);
        EXPECT_EQ(driver_.cleaningFiles.size(), c.files);
        EXPECT_EQ(driver_.cleanedFileCount, c.erased);
        EXPECT_FALSE(recorder_.offMain);
        EXPECT_FALSE(driver_.isCleaning());
        for (const auto& t : c.trees) {
            std::int64_t left = 0;
            // Every state is reset, and the category size is recounted from the records still
            // present.
            EXPECT_EQ(t.category->state, 0);
            for (const auto& kind : t.category->childrens) {
                EXPECT_EQ(kind->state, 0);
                for (const auto& record : kind->childrens) EXPECT_EQ(record->state, 0);
                left += static_cast<std::int64_t>(kind->childrens.size());
            }
            EXPECT_EQ(t.category->size, left);
        }
    }
}

// Two ticked records with the first one failing: one error file, one erased record, and one record
// left, so the size is 1.
TEST_F(PrivacyCleanDriverTest, FailuresAreKeptOnlyFromFailedResults) {
    failFirst_ = 1;
    auto safari = tree("Safari", 1, {{1, {1, 1}}});
    ASSERT_TRUE(runClean({safari.model}));
    ASSERT_EQ(driver_.errorFiles.size(), 1u);
    EXPECT_EQ(driver_.cleanedFileCount, 1);
    EXPECT_EQ(safari.category->size, 1) << "the record that failed is still there";

    // A success that hands back records adds none.
    driver_.cleanFunctions[0].second = [](const CategoryInformationPtr& category) {
        auto [status, failed] = eraseTicked(category);
        failed.push_back(category->childrens.front());
        return Result{Status::Success, failed};
    };
    recorder_.calls.clear();
    auto again = tree("Safari", 1, {{1, {1}}});
    ASSERT_TRUE(runClean({again.model}));
    EXPECT_TRUE(driver_.errorFiles.empty());
}

TEST_F(PrivacyCleanDriverTest, StartReturnsWhileTheEngineWorksAndTheResultsAreHeld) {
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    // The second entry blocks until released, which holds the clean open so the test can try to
    // interfere mid-run.
    driver_.cleanFunctions[1].second = [&](const CategoryInformationPtr& category) {
        entered = true;
        while (!release) std::this_thread::sleep_for(1ms);
        return eraseTicked(category);
    };
    auto chrome = tree("Chrome", 1, {{1, {1}}});
    models_ = {chrome.model};
    driver_.setCleanData(models_);
    driver_.startClean();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return entered.load(); }, 5s));
    EXPECT_TRUE(driver_.isCleaning());
    // Meanwhile nothing else may take the tree.
    driver_.setCleanData({});
    EXPECT_EQ(driver_.cleaningCategory.size(), 1u);
    // A second start during a clean is also ignored; the expected calls show a single run.
    driver_.startClean();
    release = true;
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !driver_.isCleaning(); }, 5s));
    // Keeps the loop turning a little longer, so any stray second report would arrive before the
    // calls are compared.
    platform::dispatch::runMainUntil([] { return false; }, 50ms);
    EXPECT_EQ(recorder_.calls, (std::vector<std::string>{"100.00", "100.00", "done"})) << "one clean, one end";
}

// Uses the shared instances, so the functions and scanModels are saved here and restored at the
// end, leaving them as they were for later tests.
TEST(PrivacyCleanDriverShared, TheScanWaitsForTheClean) {
    auto& cleaner = QVPrivacyCleanService::shared();
    auto& scanner = QVPrivacyScanService::shared();
    // resultsBusy is a callable; it must be set before it can be called.
    ASSERT_TRUE(scanner.resultsBusy);
    EXPECT_FALSE(scanner.resultsBusy());
    const auto saved = cleaner.cleanFunctions;
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    cleaner.cleanFunctions = {{"safari", [&](const CategoryInformationPtr& category) {
                                   entered = true;
                                   while (!release) std::this_thread::sleep_for(1ms);
                                   return eraseTicked(category);
                               }}};
    const auto savedModels = cleaner.scanModels;
    // Gives the driver no scan models for this test.
    cleaner.scanModels = [] { return std::vector<QVCategoryModelPtr>{}; };
    auto safari = tree("Safari", 1, {{1, {1}}});
    cleaner.setCleanData({safari.model});
    cleaner.startClean();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return entered.load(); }, 5s));
    // While the clean is held inside the blocking function, the scan service reports its results
    // as busy.
    EXPECT_TRUE(scanner.resultsBusy());
    release = true;
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !cleaner.isCleaning(); }, 5s));
    EXPECT_FALSE(scanner.resultsBusy());
    cleaner.cleanFunctions = saved;
    cleaner.scanModels = savedModels;
}
