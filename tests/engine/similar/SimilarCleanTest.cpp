/*
 * Checks that cleaning similar-picture groups leaves pictures inside a .photoslibrary package on
 * disk and reports each one as a delete error, while a ticked picture outside the package is
 * removed. The privilege helper is replaced by one that is unavailable, and a recorder collects
 * the results. The final checks cover which files survived, the reported size and failures, and
 * how the groups were rebuilt.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/clean/CleanService.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/core/FilesKind.h"
#include "engine/similar/SimilarScanService.h"
#include "tests/engine/clean/CleanFixture.h"

using namespace cleantest;
namespace fs = std::filesystem;

TEST(SimilarClean, TickedPhotosLibraryPicturesSurviveAndAreReportedFailed) {
    testsupport::TempDir dir;
    const auto outside = dir.write("Pictures/copy.jpg", "12345");
    const auto master = dir.write("Family.photoslibrary/Masters/2020/a.jpg", "123");
    const auto derivative =
        dir.write("Family.photoslibrary/resources/proxies/derivatives/00/00/ff/x.jpg", "1");
    const auto kept = dir.write("Pictures/kept.jpg", "1234567");
    // Only the helper could be asked for what the process cannot remove; none is there.
    PrivilegeHelper::shard().setProxyOverride([] {
        return std::pair<HelperProxy, std::optional<std::string>>{nullptr, std::string("no helper")};
    });
    auto group = record("", 1, 0, true,
                        {record(master.string(), 1, 3), record(outside.string(), 1, 5),
                         record(derivative.string(), 1, 1, false)});
    // The master is listed in this group too, so a failure is recorded for each of its listings.
    auto partly = record("", -1, 0, true, {record(kept.string(), 0, 7), record(master.string(), 1, 3)});
    auto all = category(-1, {group, partly});
    auto recorder = std::make_shared<Recorder>();
    CleanService::cleanDuplicateAndSimilarCategorys(all, CleanServiceType::Similar, recorder);
    ASSERT_TRUE(recorder->waitForFinish());
    PrivilegeHelper::shard().resetForTesting();

    EXPECT_TRUE(fs::exists(master));
    EXPECT_TRUE(fs::exists(derivative));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(kept));
    // Five is the byte count of the outside picture, the one file that is removed.
    EXPECT_EQ(recorder->size, 5);
    EXPECT_EQ(recorder->status, 3);
    // There are three failures: the master once from each group, and the derivative.
    ASSERT_EQ(recorder->errors.size(), 3u);
    for (const auto& failed : recorder->errors) {
        EXPECT_NE(failed->url.path().find(".photoslibrary/"), std::string::npos);
        EXPECT_EQ(failed->deleteStatus.load(), static_cast<std::int64_t>(DeleteStatus::DeleteError));
        EXPECT_FALSE(failed->deleteErrorDesc.empty());
    }
    // Regrouped: the first group keeps its two library pictures; the second its two records.
    ASSERT_EQ(all->childrens.size(), 2u);
    EXPECT_EQ(all->childrens[0]->childrens.size(), 2u);
}
