/*
 * Tests iTunesScanService. Backup folders under MobileSync/Backup are titled from the Display Name
 * in their Info.plist, a category without folders is keyed by position, and versions other than
 * the one shown to scan do nothing. makeBackup builds backup folders inside the temp dir, and
 * scan() runs scanProiTunesJunk with a 1 ms tick while Delivery records the callbacks. Unlike the
 * system scan, these callbacks complete on the main queue.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "JunkScanFixture.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/junk/iTunesScanService.h"
#include "platform/foundation/PropertyList.h"

using namespace kelvra;
using namespace junktest;
using platform::foundation::PropertyList;
using State = SuperScanService::ScanState;
using namespace std::chrono_literals;

namespace {

constexpr auto kTick = 1ms;
constexpr auto kCommon = static_cast<std::int64_t>(CategoryInfomationKind::Common);

class iTunesScanServiceTest : public JunkScanTest {
protected:
    // backupsFolder is relative to the temp dir and is used for writing. backups is the absolute
    // path handed to categories.
    const std::string backupsFolder = "Library/Application Support/MobileSync/Backup/";
    const std::filesystem::path backups = dir.path() / backupsFolder;

    void scan(const FeatureInformationPtr& feature, Delivery& delivery) {
        iTunesScanService::scanProiTunesJunk(feature, delivery.progressCallback(), delivery.percentCallback(),
                                             delivery.singleDoneCallback(), delivery.doneCallback(), dispatch,
                                             kTick);
    }
    // A backup folder with some data, and an Info.plist when `info` is given.
    void makeBackup(const std::string& name, const std::optional<PropertyList>& info,
                    PropertyList::Format format = PropertyList::Format::Xml) {
        // Manifest.db gives each backup folder a nonzero size.
        dir.write(backupsFolder + name + "/Manifest.db", "backup data");
        if (info) {
            ASSERT_TRUE(info->writeFile((backups / name / "Info.plist").string(), format));
        }
    }
};

PropertyList infoWith(const std::string& key, PropertyList value) {
    // The extra "Device Name" entry is present in every dictionary, so only `key` decides the
    // title.
    PropertyList::Dictionary dictionary{{"Device Name", PropertyList("ignored")}, {key, std::move(value)}};
    return PropertyList(std::move(dictionary));
}

}  // namespace

TEST_F(iTunesScanServiceTest, BackupRecordsAreTitledFromTheirInfoReadInPlace) {
    makeBackup("xml", infoWith("Display Name", PropertyList("Anna's Phone")));
    makeBackup("binary", infoWith("Display Name", PropertyList("Tablet")), PropertyList::Format::Binary);
    // A string Display Name, whether XML or binary, becomes the title. An integer value or a
    // missing key gives an empty title.
    makeBackup("integer", infoWith("Display Name", PropertyList(42)));
    makeBackup("missing-key", infoWith("Product Type", PropertyList("Phone1,1")));
    // No Info.plist, a top-level array or an unparseable plist leaves the folder name as the
    // title.
    makeBackup("no-info", std::nullopt);
    makeBackup("array-info", PropertyList(PropertyList::Array{PropertyList("Display Name")}));
    dir.write(backupsFolder + "corrupt/Manifest.db", "data");
    dir.write(backupsFolder + "corrupt/Info.plist", "<plist><dict><key>Display");
    // A folder outside the Backup path keeps its own name even though its Info.plist has a valid
    // Display Name.
    const std::filesystem::path elsewhere = dir.path() / "Library/Caches/elsewhere";
    dir.write("Library/Caches/elsewhere/data", "data");
    ASSERT_TRUE(infoWith("Display Name", PropertyList("Not a backup"))
                    .writeFile((elsewhere / "Info.plist").string(), PropertyList::Format::Xml));

    auto feature = makeFeature(401);
    addCategory(feature, 0, kCommon, {backups});
    addCategory(feature, 1, kCommon, {elsewhere.parent_path()});
    Delivery delivery;
    scan(feature, delivery);
    ASSERT_TRUE(delivery.waitFinished());

    ASSERT_EQ(delivery.done.size(), 1u);
    std::map<std::string, std::string> titleByFolder;
    for (const auto& [position, result] : delivery.done.front())
        for (const auto& record : result.first)
            titleByFolder[record->url.lastPathComponent()] = record->title;
    const std::map<std::string, std::string> expected{
        {"xml", "Anna's Phone"}, {"binary", "Tablet"},       {"integer", ""},
        {"missing-key", ""},     {"no-info", "no-info"},     {"array-info", "array-info"},
        {"corrupt", "corrupt"},  {"elsewhere", "elsewhere"},
    };
    EXPECT_EQ(titleByFolder, expected);
    // The plists are read where they are, and no copy appears under Documents.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Documents")) << "nothing is copied out";
    // Two singleDone calls plus done, all completing on the main queue.
    EXPECT_EQ(delivery.completedOnMain, std::vector<bool>(3, true));
    EXPECT_EQ(SuperScanService::scanStatus(401), static_cast<std::int64_t>(State::end));
}

TEST_F(iTunesScanServiceTest, CategoryWithoutFoldersIsKeyedByPositionAndTheScanEndsOnlyAtTheLastMerge) {
    auto feature = makeFeature(402);
    // The empty category at position 0 has finderID 17, yet its single-done key is 0.
    addCategory(feature, 17, kCommon, {});
    addCategory(feature, 18, kCommon, {backups});
    makeBackup("device", infoWith("Display Name", PropertyList("Phone")));
    Delivery delivery;
    scan(feature, delivery);
    ASSERT_TRUE(delivery.waitFinished());
    ASSERT_EQ(delivery.done.size(), 1u);
    const auto& results = delivery.done.front();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results.at(0).first.empty());
    EXPECT_EQ(results.at(0).second->fileSize + results.at(0).second->folderSize, 0);
    ASSERT_EQ(results.at(1).first.size(), 1u);
    EXPECT_EQ(results.at(1).first.front()->title, "Phone");
    std::map<std::int64_t, std::int64_t> sizes(delivery.singleDone.begin(), delivery.singleDone.end());
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.at(0), 0) << "keyed by position, not by the category's finderID";
    EXPECT_GT(sizes.at(1), 0);
    // The scan ends only after the last category merges, and it reports a final percent of 1.0.
    EXPECT_EQ(delivery.percents.back(), 1.0f);
    EXPECT_EQ(SuperScanService::scanStatus(402), static_cast<std::int64_t>(State::end));
}

TEST_F(iTunesScanServiceTest, OtherVersionsDoNothing) {
    makeBackup("device", infoWith("Display Name", PropertyList("Phone")));
    auto feature = makeFeature(403);
    addCategory(feature, 0, kCommon, {backups});
    Delivery delivery;
    // The capitalised "Pro" is refused: no progress, no done, and no scan status.
    iTunesScanService::scaniTunesJunk(feature, "Pro", delivery.progressCallback(), delivery.percentCallback(),
                                      delivery.singleDoneCallback(), delivery.doneCallback(), dispatch);
    platform::dispatch::runMainUntil([] { return false; }, 30ms);
    EXPECT_TRUE(delivery.progress.empty() && delivery.done.empty());
    EXPECT_EQ(SuperScanService::scanStatus(403), std::nullopt);
}
