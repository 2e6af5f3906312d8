/*
 * Tests each privacy source scanner on its own against fixture files under the fixture's home and
 * root folders: Safari stores, Finder and shared-file-list recent items, and the TCC permission
 * databases. Also covered are the permission enum helpers and the keyed archive and bookmark
 * decoders. Inputs are built with SQL schemas, property lists and ArchiveBuilder, and checks read
 * titles, keys, finderIDs and attached data of the resulting child nodes. FinishCount turns the
 * finish callback into a counter the main loop can poll, because Safari and permission scans may
 * finish on another queue. scanRecentItem, and a permission scan with no readable databases, are
 * checked right after the call without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PrivacyFixture.h"
#include "engine/privacy/BookmarkData.h"
#include "engine/privacy/KeyedArchive.h"
#include "platform/dispatch/Dispatch.h"

using namespace privacytest;
using kelvra::PrivacyScanService;
using Permission = PrivacyScanService::AppPermissionsName;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Waits for a finish that may come from another queue.
struct FinishCount {
    std::mutex mutex;
    int calls = 0;
    // Captures this, so the FinishCount has to outlive the scan that calls it.
    PrivacyScanService::Finish callback() {
        return [this] {
            std::lock_guard lock(mutex);
            ++calls;
        };
    }
    int wait() {
        platform::dispatch::runMainUntil(
            [this] {
                std::lock_guard lock(mutex);
                return calls > 0;
            },
            10s);
        // Waits 20ms after the first call so a duplicate finish would still be counted; tests
        // expect exactly 1.
        platform::dispatch::runMainUntil([] { return false; }, 20ms);
        std::lock_guard lock(mutex);
        return calls;
    }
};

void writePlist(const fs::path& path, const PropertyList& list) {
    fs::create_directories(path.parent_path());
    // On failure ASSERT returns only from this helper, not from the calling test.
    ASSERT_TRUE(list.writeFile(path.string(), PropertyList::Format::Binary));
}

}  // namespace

TEST(PrivacyEnumerations, PermissionNamesAndDeleteOutcomes) {
    // An unknown raw name converts to an empty result instead of a permission.
    EXPECT_FALSE(PrivacyScanService::appPermissionsNameFromRawValue("kTCCServiceNope"));
    EXPECT_EQ(PrivacyScanService::appPermissionsNameFromRawValue("kTCCServiceCamera"), Permission::kTCCServiceCamera);
    EXPECT_EQ(PrivacyScanService::getCateogoryName(Permission::kTCCServiceCamera), "Camera");
    // Location converts to an empty category name, which the count below treats as not resettable.
    EXPECT_EQ(PrivacyScanService::getCateogoryName(Permission::kTCCServiceLocation), "");
    EXPECT_EQ(PrivacyScanService::getCateogoryName(Permission::kTCCServiceSystemPolicyAllFiles),
              "SystemPolicyAllFiles");
    EXPECT_EQ(PrivacyScanService::rawValue(Permission::kTCCServiceFileProviderDomain),
              "kTCCServiceFileProviderDomain");
    int resettable = 0;
    // Counts the raw values 0 to 39 whose category name is not empty.
    for (int i = 0; i < 40; ++i)
        resettable += PrivacyScanService::getCateogoryName(static_cast<Permission>(i)).empty() ? 0 : 1;
    EXPECT_EQ(resettable, 17);
}

TEST_F(PrivacyTest, SafariWithoutDataStillGetsSixNodes) {
    auto category = makeCategory("Safari");
    FinishCount finished;
    PrivacyScanService::scanSafari(category, finished.callback());
    EXPECT_EQ(finished.wait(), 1);
    ASSERT_EQ(category->childrens.size(), 6u);
    // The visit slot holds an untagged placeholder, which no clean acts on.
    EXPECT_EQ(category->childrens[0]->title, "Visit History");
    EXPECT_FALSE(category->childrens[0]->attachInformation.has_value());
    for (const auto& kindNode : category->childrens) EXPECT_TRUE(kindNode->childrens.empty());
    // The scan only reads; a missing history database stays missing.
    EXPECT_FALSE(fs::exists(safari() / "History.db"));
}

TEST_F(PrivacyTest, SafariStores) {
    execute(safari() / "History.db", schema::safariHistory);
    // Item 1 has visits 7 (titled, time 0) and 8 (NULL title, time 100.5); item 2 has an
    // unparsable URL and visit 9.
    execute(safari() / "History.db",
            "INSERT INTO history_items(id,url,visit_count,daily_visit_counts,should_recompute_derived_visit_counts,"
            "visit_count_score) VALUES (1,'https://apple.example/',2,X'',0,0),(2,'bad url',1,X'',0,0);"
            "INSERT INTO history_visits(id,history_item,visit_time,title) VALUES (7,1,0,'Apple'),(8,1,100.5,NULL),"
            "(9,2,50,'Bad');");
    // The middle entry is not a dictionary and the last has no identifier, to test skipping and
    // optional keys.
    PropertyList::Array history{
        PropertyList::Dictionary{{"DownloadEntryPath", "/Users/u/Downloads/a.dmg"},
                                 {"DownloadEntryIdentifier", "ID-1"}},
        PropertyList("not a dictionary"),
        PropertyList::Dictionary{{"DownloadEntryPath", "/Users/u/Downloads/b.dmg"}},
    };
    writePlist(safari() / "Downloads.plist", PropertyList::Dictionary{{"DownloadHistory", history}});
    std::ofstream(safari() / "Form Values") << "v";
    fs::create_directories(home / "Cookies");
    std::ofstream(home / "Cookies/Cookies.binarycookies") << "c";
    fs::create_directories(safari() / "LocalStorage/site");
    std::ofstream(safari() / "LocalStorage/site/data") << "1234";
    std::ofstream(safari() / "LocalStorage/.hidden") << "h";

    auto category = makeCategory("Safari");
    FinishCount finished;
    PrivacyScanService::scanSafari(category, finished.callback());
    EXPECT_EQ(finished.wait(), 1);
    ASSERT_EQ(category->childrens.size(), 6u);

    const auto visits = node(category, Kind::Visit);
    ASSERT_NE(visits, nullptr);
    // Visit 8 has no title, so it takes its item URL as title.
    EXPECT_EQ(titles(visits), (std::vector<std::string>{"https://apple.example/", "Apple", "Bad"}));
    // Visits come out as 8, 7, 9: the newer visit of item 1 first, then the item 2 visit.
    EXPECT_EQ(keys<std::int64_t>(visits), (std::vector<std::int64_t>{8, 7, 9}));
    // A stored time of 0 converts to Unix second 978307200, so the column counts from a later
    // epoch than Unix.
    EXPECT_EQ(unixSeconds(visits->childrens[1]->date), 978307200);
    // The visit of 'bad url' is kept with an empty URL.
    EXPECT_TRUE(visits->childrens[2]->url.isEmpty());

    const auto downloads = node(category, Kind::Download);
    EXPECT_EQ(titles(downloads), (std::vector<std::string>{"/Users/u/Downloads/a.dmg", "/Users/u/Downloads/b.dmg"}));
    // The skipped non-dictionary entry takes no id, so b.dmg gets 1, not 2.
    EXPECT_EQ(downloads->childrens[1]->finderID(), 1);
    EXPECT_EQ(std::any_cast<std::string>(downloads->childrens[0]->attachInformation), "ID-1");
    EXPECT_FALSE(downloads->childrens[1]->attachInformation.has_value());

    EXPECT_TRUE(node(category, Kind::LastTab)->childrens.empty());
    // The "Form Values" file shows up under a fixed title, not its file name.
    EXPECT_EQ(titles(node(category, Kind::AutoValue)), (std::vector<std::string>{"LastSession"}));
    EXPECT_EQ(node(category, Kind::Cookies)->childrens[0]->url.path(), (home / "Cookies/Cookies.binarycookies").string());
    const auto storage = node(category, Kind::LocalStorage);
    // Only the "site" folder is listed; the hidden file is left out.
    EXPECT_EQ(titles(storage), (std::vector<std::string>{"site"}));
    // The size is the 4 bytes of the file inside the folder.
    EXPECT_EQ(storage->childrens[0]->size, 4);
}

TEST_F(PrivacyTest, SafariLocalStorageFinishesWhenItemsVanish) {
    const fs::path storage = safari() / "LocalStorage";
    fs::create_directories(storage);
    for (int i = 0; i < 300; ++i) std::ofstream(storage / ("item" + std::to_string(i))) << "x";
    auto category = makeCategory("Safari");
    FinishCount finished;
    // Deletes the files while the scan lists them, so entries vanish between listing and reading.
    std::thread remover([&] {
        for (int i = 299; i >= 0; --i) fs::remove(storage / ("item" + std::to_string(i)));
    });
    PrivacyScanService::scanSafari(category, finished.callback());
    remover.join();
    EXPECT_EQ(finished.wait(), 1);
    ASSERT_EQ(category->childrens.size(), 6u);
    const auto kindNode = node(category, Kind::LocalStorage);
    EXPECT_LE(kindNode->childrens.size(), 300u);
    // However many items survive, finderIDs stay contiguous from 0.
    for (std::size_t i = 0; i < kindNode->childrens.size(); ++i)
        EXPECT_EQ(kindNode->childrens[i]->finderID(), static_cast<std::int64_t>(i));
}

TEST(PrivacyArchives, KeyedArchiveAndBookmarkDecode) {
    ArchiveBuilder builder;
    auto item = builder.dictionary({{"Name", builder.add("Doc.txt")}, {"uuid", builder.add("U-1")}});
    auto text = builder.add(PropertyList::Dictionary{{"NS.string", "boxed"}});
    // Uid 0 refers to the archive's first object, which the next assertions show decoding to
    // nothing.
    auto items = builder.array({item, text, PropertyList::Uid{0}});
    auto root = builder.dictionary({{"items", items}});
    const auto decoded = kelvra::KeyedArchive::decodeRoot(builder.bytes(root));
    ASSERT_TRUE(decoded);
    const PropertyList* list = decoded->get("items");
    ASSERT_TRUE(list && list->array());
    ASSERT_EQ(list->array()->size(), 2u);  // "$null" drops out
    EXPECT_EQ(*(*list->array())[0].get("uuid")->string(), "U-1");
    // A dictionary holding only NS.string decodes to that plain string.
    EXPECT_EQ(*(*list->array())[1].string(), "boxed");
    EXPECT_FALSE(kelvra::KeyedArchive::decodeRoot("not a plist"));

    // A link to itself ends instead of recursing for ever.
    ArchiveBuilder loop;
    auto self = loop.add(PropertyList::Dictionary{{"next", PropertyList::Uid{1}}});
    EXPECT_TRUE(kelvra::KeyedArchive::decodeRoot(loop.bytes(self)));

    EXPECT_EQ(kelvra::BookmarkData::resolvePath(kelvra::BookmarkData::make("/Users/u/Documents/Report.pdf")),
              "/Users/u/Documents/Report.pdf");
    // Bytes that start like a bookmark but are too short resolve to nothing.
    EXPECT_FALSE(kelvra::BookmarkData::resolvePath({'b', 'o', 'o', 'k', 1, 2, 3}));
    auto cut = kelvra::BookmarkData::make("/a/b");
    // Cutting 8 bytes from a valid bookmark is enough to make it unreadable.
    cut.resize(cut.size() - 8);
    EXPECT_FALSE(kelvra::BookmarkData::resolvePath(cut));
}

TEST_F(PrivacyTest, RecentItems) {
    writePlist(home / ".config/com.apple.finder.plist",
               PropertyList::Dictionary{{"FXRecentFolders", PropertyList::Array{
                                                                PropertyList::Dictionary{{"name", "Projects"}},
                                                                PropertyList(7),
                                                                PropertyList::Dictionary{{"file-data", "x"}},
                                                            }}});
    const fs::path lists = home / ".local/share/com.apple.sharedfilelist";
    fs::create_directories(lists);
    auto writeList = [&](const std::string& name, bool withNames) {
        ArchiveBuilder builder;
        std::vector<PropertyList::Uid> entries;
        if (withNames) {
            entries.push_back(builder.dictionary({{"Name", builder.add("Report")}, {"uuid", builder.add("U-1")}}));
            const PropertyList::Data bookmark = kelvra::BookmarkData::make("/Users/u/Documents/Report.pdf");
            entries.push_back(builder.dictionary({{"Bookmark", builder.add(bookmark)}, {"uuid", builder.add("U-2")}}));
        }
        // Every list ends with an entry holding only a uuid, which yields no node.
        entries.push_back(builder.dictionary({{"uuid", builder.add("U-3")}}));
        auto root = builder.dictionary({{"items", builder.array(entries)}});
        std::ofstream(lists / name, std::ios::binary) << builder.bytes(root);
    };
    writeList("com.apple.LSSharedFileList.RecentDocuments.sfl2", true);
    writeList("com.apple.LSSharedFileList.RecentDocuments.sfl", true);
    // This list holds only the uuid-only entry and yields no category.
    writeList("com.apple.LSSharedFileList.RecentServers.sfl2", false);
    // A name of fewer than four dot parts is titled by the name less its extension.
    writeList("Short.sfl2", true);
    std::ofstream(lists / "broken.sfl2") << "no archive";

    auto category = makeCategory("Recent Item");
    int finished = 0;
    PrivacyScanService::scanRecentItem(category, [&] { ++finished; });
    // Counted right after the call with no main-loop wait, so this scan finishes before returning.
    EXPECT_EQ(finished, 1);
    // Finder, Short and RecentDocuments: the .sfl copy, the servers list and the broken file add
    // no category.
    ASSERT_EQ(category->childrens.size(), 3u);

    const auto finder = category->childrens[0];
    EXPECT_EQ(finder->title, "Finder Item");
    EXPECT_TRUE(finder->removeCategory);
    EXPECT_EQ(titles(finder), (std::vector<std::string>{"Projects", ""}));
    // attachInformation keeps the original array index 2, while finderID counts kept nodes and
    // gives 1.
    EXPECT_EQ(std::any_cast<std::int64_t>(finder->childrens[1]->attachInformation), 2);
    EXPECT_EQ(finder->childrens[1]->finderID(), 1);

    // Lists in name order: "Short.sfl2" sorts before the lower-case names.
    EXPECT_EQ(category->childrens[1]->title, "Short");
    const auto documents = category->childrens[2];
    EXPECT_EQ(documents->title, "RecentDocuments");
    // The named entry uses its Name; the bookmark entry is titled by the last part of its resolved
    // path.
    EXPECT_EQ(titles(documents), (std::vector<std::string>{"Report", "Report.pdf"}));
    EXPECT_EQ(keys<std::string>(documents), (std::vector<std::string>{"U-1", "U-2"}));
    // Child URLs point at the list file, not the recent document.
    EXPECT_EQ(documents->childrens[0]->url.path(), (lists / "com.apple.LSSharedFileList.RecentDocuments.sfl2").string());
}

TEST_F(PrivacyTest, ApplicationPermissions) {
    auto makeApplication = [&](const fs::path& folder, const std::string& identifier) {
        writePlist(folder / "Contents/Info.plist", PropertyList::Dictionary{{"CFBundleIdentifier", identifier}});
    };
    makeApplication(root / "Applications/Camera Tool.app", "com.Example.Camera");
    makeApplication(home / "Applications/Notes.app", "org.example.notes");

    const fs::path user = home / ".local/share/com.apple.TCC/TCC.db";
    const fs::path system = root / "Library/Application Support/com.apple.TCC/TCC.db";
    for (const fs::path& database : {user, system}) execute(database, schema::permissions);
    const std::string row = "INSERT INTO access(service,client,client_type,auth_value,auth_reason,auth_version) ";
    // The database id com.example.camera differs only in case from the bundle id
    // com.Example.Camera and still matches it.
    execute(user, row + "VALUES ('kTCCServiceCamera','com.example.camera',0,2,0,1),"
                        "('kTCCServiceLocation','com.example.camera',0,2,0,1),"
                        "('kTCCServiceSiri','org.example.notes',0,2,0,1),"
                        "('kTCCServiceMicrophone','/usr/bin/tool',1,2,0,1),"
                        "('kTCCServiceScreenCapture','org.example.notes',0,2,0,1);");
    execute(system, row + "VALUES ('kTCCServiceSystemPolicyAllFiles','com.Example.Camera',0,2,0,1),"
                          "('kTCCServiceScreenCapture','org.example.notes',0,2,0,1);");

    auto category = makeCategory("Application Permissions");
    FinishCount finished;
    PrivacyScanService::scanApplicationPermission(category, finished.callback());
    EXPECT_EQ(finished.wait(), 1);
    // Only two applications appear: the location, Siri and path-client rows add nothing.
    ASSERT_EQ(category->childrens.size(), 2u);
    const auto camera = category->childrens[0];
    EXPECT_EQ(camera->title, "Camera Tool");
    EXPECT_EQ(camera->url.path(), (root / "Applications/Camera Tool.app").string());
    // Rows from the user and system databases merge under one application node.
    EXPECT_EQ(titles(camera), (std::vector<std::string>{"kTCCServiceCamera", "kTCCServiceSystemPolicyAllFiles"}));
    EXPECT_EQ(std::any_cast<Permission>(camera->childrens[1]->attachInformation),
              Permission::kTCCServiceSystemPolicyAllFiles);
    // Each permission node links back to its application through parentFinderID.
    EXPECT_EQ(camera->childrens[1]->parentFinderID, camera->finderID());
    const auto notes = category->childrens[1];
    EXPECT_EQ(notes->finderID(), 1);
    // Screen capture is listed in both databases but appears once.
    EXPECT_EQ(titles(notes), (std::vector<std::string>{"kTCCServiceScreenCapture"}));

    // Nothing readable: finish before returning, the category as it was.
    fs::remove(user);
    fs::remove(system);
    auto empty = makeCategory("Application Permissions");
    int calls = 0;
    PrivacyScanService::scanApplicationPermission(empty, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(empty->childrens.empty());
}
