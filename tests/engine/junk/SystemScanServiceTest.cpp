/*
 * Tests SystemScanService through the shared JunkScanTest fixture. It covers the version gate,
 * refusal when a feature's scan has already started, how cache categories filter entries, hidden
 * and empty items, record numbering across a category's folders, and stopping. Delivery records
 * each callback, and scan() calls scanProSystemJunk directly with a 1 ms tick. Scan state is read
 * back through SuperScanService by feature ID, and each test uses its own IDs so states do not
 * mix.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "JunkScanFixture.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/junk/SystemScanService.h"

using namespace kelvra;
using namespace junktest;
using State = SuperScanService::ScanState;
using namespace std::chrono_literals;

namespace {

// Ticker period for the scans. 1 ms keeps tests quick, while the stop test passes 10 s so that no
// tick fires.
constexpr auto kTick = 1ms;
constexpr auto kCommon = static_cast<std::int64_t>(CategoryInfomationKind::Common);
constexpr auto kCache = static_cast<std::int64_t>(CategoryInfomationKind::SystemCache);

class SystemScanServiceTest : public JunkScanTest {
protected:
    void scan(const FeatureInformationPtr& feature, Delivery& delivery) {
        SystemScanService::scanProSystemJunk(feature, delivery.progressCallback(), delivery.percentCallback(),
                                             delivery.singleDoneCallback(), delivery.doneCallback(), dispatch,
                                             kTick);
    }
};

}  // namespace

TEST_F(SystemScanServiceTest, OnlyProScansAndARunningFeatureIsRefusedWithoutCallbacks) {
    dir.write("junk/a.log", "abc");
    // "Pro", "PRO", the empty string and "regular" are each refused. A refused call delivers no
    // callbacks and leaves no scan status.
    for (const char* version : {"Pro", "PRO", "", "regular"}) {
        SCOPED_TRACE(version);
        auto feature = makeFeature(301);
        addCategory(feature, 0, kCommon, {dir.path() / "junk"});
        Delivery delivery;
        SystemScanService::scanSystemJunk(feature, version, delivery.progressCallback(),
                                          delivery.percentCallback(), delivery.singleDoneCallback(),
                                          delivery.doneCallback(), dispatch);
        platform::dispatch::runMainUntil([] { return false; }, 30ms);
        EXPECT_TRUE(delivery.progress.empty() && delivery.percents.empty() && delivery.done.empty());
        EXPECT_EQ(SuperScanService::scanStatus(301), std::nullopt);
    }

    auto running = makeFeature(302);
    addCategory(running, 0, kCommon, {dir.path() / "junk"});
    // Marking the feature as already started makes the next scan refuse it. The refusal leaves the
    // status and the ticker slot as they were.
    SuperScanService::setScanStatus(302, State::start);
    Delivery refused;
    scan(running, refused);
    platform::dispatch::runMainUntil([] { return false; }, 30ms);
    EXPECT_TRUE(refused.progress.empty() && refused.percents.empty() && refused.done.empty());
    EXPECT_EQ(SuperScanService::percentService(302), nullptr) << "the ticker slot is left alone";
    EXPECT_EQ(SuperScanService::scanStatus(302), static_cast<std::int64_t>(State::start));

    auto allowed = makeFeature(303);
    addCategory(allowed, 0, kCommon, {dir.path() / "junk"});
    Delivery scanned;
    // The same folder with the lowercase "pro" version scans normally.
    SystemScanService::scanSystemJunk(allowed, "pro", scanned.progressCallback(), scanned.percentCallback(),
                                      scanned.singleDoneCallback(), scanned.doneCallback(), dispatch);
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return scanned.finished(); }, 10s));
    EXPECT_EQ(titles(scanned.done.front().at(0).first), std::vector<std::string>{"a.log"});
}

TEST_F(SystemScanServiceTest, CacheCategoriesDropSystemCachesAndCategoryFilesWhileCommonOnesKeepThem) {
    dir.write("caches/com.apple.kext.caches/k", "kk");
    dir.write("caches/com.apple.xpchelper.cache", "x");
    dir.write("caches/app.cache/data", "12345");
    dir.write("single.log", "abcd");
    struct Case {
        std::int64_t kind;
        std::filesystem::path root;
        std::vector<std::string> expected;
    };
    // For a cache category, the two com.apple entries are dropped, and a root that is itself a
    // file yields nothing. A common category lists all three entries, or the file itself.
    for (const auto& c : std::vector<Case>{
             {kCache, dir.path() / "caches", {"app.cache"}},
             {kCommon,
              dir.path() / "caches",
              {"app.cache", "com.apple.kext.caches", "com.apple.xpchelper.cache"}},
             {kCache, dir.path() / "single.log", {}},
             {kCommon, dir.path() / "single.log", {"single.log"}},
         }) {
        SCOPED_TRACE(c.root.string() + " kind " + std::to_string(c.kind));
        auto feature = makeFeature(310);
        addCategory(feature, 0, c.kind, {c.root});
        Delivery delivery;
        scan(feature, delivery);
        ASSERT_TRUE(delivery.waitFinished());
        EXPECT_EQ(titles(delivery.done.front().at(0).first), c.expected);
    }
}

TEST_F(SystemScanServiceTest, HiddenAndEmptyItemsGetNoRecordButEmptyOnesCountInTotalsAndProgress) {
    // The hidden file at the top level gets no record. The empty file gets no record but still
    // counts as one zero-size file in the totals and appears in progress.
    dir.write("logs/.hidden", "secret");
    dir.write("logs/empty.log", "");
    dir.write("logs/app/x.log", "1234");
    dir.write("logs/app/.inner", "123");
    auto feature = makeFeature(320);
    // The finderID 9 becomes each record's parentFinderID, and the trailing 0 is the state the
    // records copy.
    auto category = addCategory(feature, 9, kCommon, {dir.path() / "logs"}, 0);
    Delivery delivery;
    scan(feature, delivery);
    ASSERT_TRUE(delivery.waitFinished());

    ASSERT_EQ(delivery.done.size(), 1u);
    const auto& [records, totals] = delivery.done.front().at(0);
    ASSERT_EQ(records.size(), 1u);
    const auto& app = records.front();
    EXPECT_EQ(app->title, "app");
    // 7 is x.log (4) plus the hidden .inner (3).
    EXPECT_EQ(app->size, 7) << "a folder counts everything below it, hidden files included";
    EXPECT_EQ(app->fileKind, static_cast<std::int64_t>(FilesKind::Folder));
    EXPECT_EQ(app->state, 0) << "the category's state";
    EXPECT_EQ(app->parentFinderID, 9);
    EXPECT_EQ(app->finderID(), 0);
    EXPECT_TRUE(app->canDelete);
    EXPECT_EQ(app->parentCategoryInfo.lock(), category);
    EXPECT_EQ(totals->url.path(), "");
    // fileNumber 1 is the empty log. The folder figures come from app alone.
    EXPECT_EQ(std::make_tuple(totals->fileSize, totals->fileNumber, totals->folderSize, totals->folderNumber),
              std::make_tuple(std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, std::int64_t{1}));

    // Progress is sorted before comparing because its order is not fixed.
    std::sort(delivery.progress.begin(), delivery.progress.end());
    const std::string logs = (dir.path() / "logs").string();
    EXPECT_EQ(delivery.progress, (std::vector<std::pair<std::string, std::int64_t>>{
                                     {logs + "/app", 7}, {logs + "/empty.log", 0}}));
    EXPECT_EQ(delivery.singleDone, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 7}}));
    // completedOnMain is false for both singleDone and done, so they run on the dispatch queue
    // rather than the main one.
    EXPECT_EQ(delivery.completedOnMain, (std::vector<bool>{false, false}))
        << "delivered on the caller's queue";
    EXPECT_EQ(SuperScanService::scanStatus(320), static_cast<std::int64_t>(State::end));
}

TEST_F(SystemScanServiceTest, RecordsOfACategorysFoldersAreNumberedInOneSequenceAndKeyedByPosition) {
    dir.write("one/a", "1");
    dir.write("one/b", "22");
    dir.write("two/c", "333");
    dir.write("other/d", "4444");
    auto feature = makeFeature(330);
    // The missing folder adds nothing. Records from "one" and "two" share one numbering, 0 to 2,
    // and the empty category still gets a result.
    addCategory(feature, 5, kCommon, {dir.path() / "one", dir.path() / "two", dir.path() / "missing"});
    addCategory(feature, 6, kCommon, {});
    addCategory(feature, 7, kCache, {dir.path() / "other"});
    Delivery delivery;
    scan(feature, delivery);
    ASSERT_TRUE(delivery.waitFinished());

    ASSERT_EQ(delivery.done.size(), 1u);
    const auto& results = delivery.done.front();
    ASSERT_EQ(results.size(), 3u);
    const auto& [records, totals] = results.at(0);
    EXPECT_EQ(titles(records), (std::vector<std::string>{"a", "b", "c"}));
    for (std::size_t k = 0; k < records.size(); ++k)
        EXPECT_EQ(records[k]->finderID(), static_cast<std::int64_t>(k));
    EXPECT_EQ(totals->fileSize, 6);
    EXPECT_EQ(totals->fileNumber, 3);
    EXPECT_TRUE(results.at(1).first.empty()) << "a category without folders";
    EXPECT_EQ(results.at(1).second->fileNumber + results.at(1).second->folderNumber, 0);
    EXPECT_EQ(titles(results.at(2).first), std::vector<std::string>{"d"});

    ASSERT_EQ(delivery.singleDone.size(), 3u);
    std::map<std::int64_t, std::int64_t> sizes(delivery.singleDone.begin(), delivery.singleDone.end());
    // singleDone is keyed by category position (0, 1, 2) with sizes 6, 0 and 4.
    EXPECT_EQ(sizes, (std::map<std::int64_t, std::int64_t>{{0, 6}, {1, 0}, {2, 4}}));
    EXPECT_EQ(delivery.completedOnMain.size(), 4u) << "done comes right after the last singleDone";

    // updateSystemJunkCategory numbers records by their current order in childrens. After the list
    // is reordered, records[2] becomes 0 and records[0] becomes 1.
    SystemScanService::updateSystemJunkCategory(feature->categoryInfo);
    feature->categoryInfo[0]->childrens = {records[2], records[0]};
    SystemScanService::updateSystemJunkCategory(feature->categoryInfo);
    EXPECT_EQ(records[2]->finderID(), 0);
    EXPECT_EQ(records[0]->finderID(), 1);
}

// With a 10 s tick and a stop right after the start, the only percent is the final 1.0. Both
// categories are still delivered, and each record list sums to the totals counted for it.
TEST_F(SystemScanServiceTest, StopStillDeliversEveryCategoryAndOneDoneAndEndsTheScan) {
    for (int k = 0; k < 50; ++k) dir.write("big/f" + std::to_string(k), "data");
    auto feature = makeFeature(340);
    addCategory(feature, 0, kCommon, {dir.path() / "big"});
    addCategory(feature, 1, kCommon, {dir.path() / "big"});
    Delivery delivery;
    SystemScanService::scanProSystemJunk(feature, delivery.progressCallback(), delivery.percentCallback(),
                                         delivery.singleDoneCallback(), delivery.doneCallback(), dispatch,
                                         10s);
    SuperScanService::stopScan(feature);
    ASSERT_TRUE(delivery.waitFinished());
    EXPECT_EQ(delivery.percents, std::vector<float>{1.0f}) << "the stop reported, no tick after it";
    ASSERT_EQ(delivery.done.size(), 1u);
    EXPECT_EQ(delivery.singleDone.size(), 2u);
    for (const auto& [position, result] : delivery.done.front()) {
        std::int64_t kept = 0;
        for (const auto& record : result.first) kept += record->size;
        EXPECT_EQ(kept, result.second->fileSize + result.second->folderSize)
            << "records match what was counted";
    }
    EXPECT_EQ(SuperScanService::scanStatus(340), static_cast<std::int64_t>(State::end));

    const std::string log = engineLogText();
    EXPECT_NE(log.find(":Info>:System Scan Start\n"), std::string::npos);
    EXPECT_NE(log.find(":Info>:System Scan Finish\n"), std::string::npos);
}
