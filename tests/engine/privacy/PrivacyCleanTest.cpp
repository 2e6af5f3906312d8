/*
 * Exercises PrivacyCleanService: each test scans a fake profile or list into a category tree,
 * ticks records the way the screens do, runs a clean, and then checks which rows, files or list
 * entries went. It also checks the outcome and failed list, each record's deleteStatus, and how
 * the tree was pruned and renumbered. whileHeld plays a running browser holding a SQLite store,
 * and Tools replaces the external-tool runner to record commands. The cases cover hostile keys,
 * locked or unreadable stores, swapped files, rows written after the scan, and id sets in runs,
 * scattered or at the ends of the 64-bit range.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AsUser.h"
#include "PrivacyFixture.h"
#include "engine/core/FilesKind.h"
#include "engine/privacy/KeyedArchive.h"
#include "engine/privacy/PrivacyCleanService.h"
#include "platform/dispatch/Dispatch.h"

using namespace privacytest;
using kelvra::DeleteStatus;
using kelvra::FileInformation;
using kelvra::PrivacyCleanService;
using kelvra::PrivacyScanService;
using Outcome = PrivacyCleanService::PrivacyDeleteEnum;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// deleteStatus is compared as an int64, so the two statuses are cast once here.
constexpr auto kSuccess = static_cast<std::int64_t>(DeleteStatus::DeleteSuccess);
constexpr auto kError = static_cast<std::int64_t>(DeleteStatus::DeleteError);

// Ticks the records at `positions` and their node, as the screens do.
void tick(const FileInformationPtr& kindNode, const std::vector<std::size_t>& positions) {
    for (std::size_t position : positions) kindNode->childrens.at(position)->state = 1;
    kindNode->state = positions.size() == kindNode->childrens.size() ? 1 : -1;
}

// The where clause is spliced into the statement text. Its default "1" counts every row.
std::int64_t rows(const fs::path& database, const std::string& table, const std::string& where = "1") {
    return std::stoll(scalar(database, "select count(*) from " + table + " where " + where));
}

// Runs `clean` while another connection holds `store` in an exclusive transaction, as a running
// browser holds its databases.
template <class Clean>
auto whileHeld(const fs::path& store, const Clean& clean) {
    // A separate connection in exclusive locking mode takes the write lock and keeps it until
    // COMMIT, so every clean attempt on the store meets SQLITE_BUSY.
    sqlite3* holder = nullptr;
    EXPECT_EQ(sqlite3_open(store.c_str(), &holder), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The clean runs, and returns, while the lock is still held; EXPECT rather than ASSERT lets
    // the lock be released even if opening it went wrong.
    auto result = clean();
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    return result;
}

// Records the commands the cleans run instead of running them.
struct Tools {
    // Cleans may run several stores side by side, so the runner can be called from more than one
    // thread; the mutex guards commands.
    std::mutex mutex;
    std::vector<std::vector<std::string>> commands;
    // The same answer goes back for every command. Tests change it before a clean to act as a tool
    // that failed or could not be started.
    platform::foundation::ProcessResult answer{true, 0, 0, 0, "", ""};

    Tools() {
        // Each call is stored as the tool followed by its arguments, and no process is started.
        PrivacyCleanService::setToolRunner([this](const std::string& tool, const std::vector<std::string>& arguments) {
            std::lock_guard lock(mutex);
            std::vector<std::string> command{tool};
            command.insert(command.end(), arguments.begin(), arguments.end());
            commands.push_back(command);
            return answer;
        });
    }
    // The runner captures this, so it must be removed before the Tools object goes away.
    ~Tools() { PrivacyCleanService::setToolRunner(nullptr); }
};

class PrivacyCleanTest : public PrivacyTest {
protected:
    // Tests that shorten the busy wait would otherwise leave it short for the tests that follow.
    void TearDown() override { PrivacyCleanService::setBusyTimeout(500ms); }

    CategoryInformationPtr scanChrome() {
        auto category = makeCategory("Chrome");
        PrivacyScanService::scanChrome(category, "Default", nullptr);
        return category;
    }
    CategoryInformationPtr scanFirefox() {
        auto category = makeCategory("Firefox");
        PrivacyScanService::scanFirefox(category, nullptr);
        return category;
    }
};

}  // namespace

// Builds a category by hand with four kind nodes and marks some records erased. It then checks
// that sortCategory drops only erased records of ticked nodes. It also checks that it removes
// emptied removable nodes, keeps non-removable ones, renumbers what stays and clears every tick.
TEST(PrivacyTidyUp, SortCategoryDropsErasedRecordsAndRenumbers) {
    auto category = std::make_shared<kelvra::CategoryInformation>(
        0, 3, "Recent Item", "", 0, "", 7, std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{},
        nullptr, std::any(), 0, false);
    auto makeNode = [&](bool removable, std::int64_t finderID, int records) {
        auto node = std::make_shared<FileInformation>(0, finderID, 0, "node", "", 0, kelvra::Date(),
                                                      platform::foundation::URL(), "", true, removable, std::any(),
                                                      std::vector<FileInformationPtr>{}, category, 3, 0, nullptr);
        for (int i = 0; i < records; ++i) {
            node->childrens.push_back(std::make_shared<FileInformation>(
                1, i, 0, "r" + std::to_string(i), "", 0, kelvra::Date(), platform::foundation::URL(), "", true,
                false, std::any(), std::vector<FileInformationPtr>{}, category, 3, 1, node));
        }
        category->childrens.push_back(node);
        return node;
    };
    // Node 9 is not removable: records 1 and 3 are erased and record 4 failed, so r0, r2 and r4
    // stay.
    auto browser = makeNode(false, 9, 5);   // positions 1 and 3 erased
    // Removable, ticked, and every record erased: the whole node is dropped.
    auto emptied = makeNode(true, 8, 2);    // every record erased: the node goes
    // Its record is erased, but the node's state stays 0 (never ticked), so neither the record nor
    // the node is dropped.
    auto untickedNode = makeNode(true, 7, 1);  // erased, but its node is unticked: stays
    // Not removable and emptied: the node stays, with no records.
    auto lastBrowser = makeNode(false, 6, 1);  // every record erased: a browser node stays
    browser->state = -1;
    emptied->state = 1;
    lastBrowser->state = 1;
    for (auto [node, position] : std::vector<std::pair<FileInformationPtr, int>>{
             {browser, 1}, {browser, 3}, {emptied, 0}, {emptied, 1}, {untickedNode, 0}, {lastBrowser, 0}}) {
        node->childrens[static_cast<std::size_t>(position)]->deleteStatus = kSuccess;
    }
    // A failed record stays in the tree and keeps its error status after renumbering.
    browser->childrens[4]->deleteStatus = kError;

    PrivacyCleanService::sortCategory(category);
    // Three nodes remain, in their original order, once the emptied removable node is gone.
    ASSERT_EQ(category->childrens.size(), 3u);
    EXPECT_EQ(category->childrens[0], browser);
    EXPECT_EQ(titles(browser), (std::vector<std::string>{"r0", "r2", "r4"}));
    // The non-removable node keeps finderID 9. untickedNode, now second, takes 1 from its
    // position.
    EXPECT_EQ(browser->finderID(), 9);  // a browser node keeps its number
    EXPECT_EQ(untickedNode->finderID(), 1);  // a removable one is renumbered by position
    EXPECT_EQ(untickedNode->childrens.size(), 1u);
    EXPECT_TRUE(lastBrowser->childrens.empty());
    // After tidying no tick is left anywhere. Records are numbered 0..n-1 within their node, and
    // each record's parentFinderID matches its node's.
    for (const auto& node : category->childrens) {
        EXPECT_EQ(node->state.load(), 0);
        for (std::size_t j = 0; j < node->childrens.size(); ++j) {
            EXPECT_EQ(node->childrens[j]->state.load(), 0);
            EXPECT_EQ(node->childrens[j]->finderID(), static_cast<std::int64_t>(j));
            EXPECT_EQ(node->childrens[j]->parentFinderID, node->finderID());
        }
    }
    EXPECT_EQ(browser->childrens[2]->deleteStatus.load(), kError);
    // The category's own number is not changed.
    EXPECT_EQ(category->finderID(), 3);
}

// Ticks one record of each of the eight kinds and checks that a Chrome clean erases exactly those
// rows and files, leaves each store passing an integrity check, and keeps the rest in the tree.
TEST_F(PrivacyCleanTest, ChromeErasesTheTickedRowsAndNothingElse) {
    const fs::path profile = chromeProfile();
    const fs::path downloads = home / "Downloads";
    fs::create_directories(downloads);
    makeChromeProfile(profile, downloads);
    auto category = scanChrome();

    // Only visit 11 is ticked, so its page keeps its other visits and the urls table keeps all
    // three pages.
    tick(node(category, Kind::Visit), {1});            // visit 11 of the three of page 1
    // Position 4 is the oldest download, id 1, whose file is the regular file ticked on the next
    // line.
    tick(node(category, Kind::Download), {4});         // id 1
    tick(node(category, Kind::DownloadFile), {0});     // its file
    tick(node(category, Kind::Search), {0});
    tick(node(category, Kind::Cookies), {0});          // new.example
    tick(node(category, Kind::LoginHistory), {0});     // user "me,too"
    tick(node(category, Kind::AutoValue), {0});
    tick(node(category, Kind::LocalStorage), {0});

    const auto [result, failed] = PrivacyCleanService::cleanChrome(category);
    EXPECT_EQ(result, Outcome::Success);
    EXPECT_TRUE(failed.empty());

    const fs::path history = profile / "History";
    // Visits drop from four to three; downloads from five to four; the one search term goes.
    EXPECT_EQ(rows(history, "visits"), 3);
    EXPECT_EQ(rows(history, "visits", "id = 11"), 0);
    EXPECT_EQ(rows(history, "urls"), 3);
    EXPECT_EQ(rows(history, "downloads"), 4);
    EXPECT_EQ(rows(history, "downloads", "id = 1"), 0);
    EXPECT_EQ(rows(history, "keyword_search_terms"), 0);
    // The ticked downloaded file is removed, while the symlink named in another download row is
    // left alone.
    EXPECT_FALSE(fs::exists(downloads / "file%20name.zip"));
    EXPECT_TRUE(fs::is_symlink(downloads / "link.zip"));
    EXPECT_EQ(rows(profile / "Cookies", "cookies"), 1);
    EXPECT_EQ(rows(profile / "Cookies", "cookies", "host_key = '.old.example'"), 1);
    EXPECT_EQ(rows(profile / "Login Data", "logins"), 0);
    EXPECT_EQ(rows(profile / "Web Data", "autofill"), 0);
    // The ticked leveldb folder is removed as a whole.
    EXPECT_FALSE(fs::exists(profile / "Local Storage/leveldb"));
    // Each store still passes SQLite's integrity check after the erases.
    for (const char* store : {"History", "Cookies", "Login Data", "Web Data"})
        EXPECT_EQ(scalar(profile / store, "PRAGMA integrity_check"), "ok") << store;

    // The tree keeps what was not erased, unticked and renumbered.
    EXPECT_EQ(keys<std::int64_t>(node(category, Kind::Visit)), (std::vector<std::int64_t>{10, 12, 13}));
    EXPECT_EQ(node(category, Kind::Visit)->deleteStatus.load(), kSuccess);
    EXPECT_EQ(node(category, Kind::Cookies)->childrens.size(), 1u);
    EXPECT_EQ(category->childrens.size(), 8u);
}

// Checks that keys reach the stores as bound values. A quote in a username erases only that login.
// Keys of the wrong type, which would be SQL if spliced into the statement, fail their records and
// leave every row in place.
TEST_F(PrivacyCleanTest, KeysAreValuesNeverStatementText) {
    const fs::path profile = chromeProfile();
    makeChromeProfile(profile, home);
    // The fixture's one login plus these two make three; o'brien is the second, at position 1.
    execute(profile / "Login Data",
            "INSERT INTO logins(origin_url,username_value,signon_realm,date_created,blacklisted_by_user,scheme) "
            "VALUES ('https://b.example/','o''brien','https://b.example/',0,0,0),"
            "('https://b.example/','other','https://b.example/',0,0,0);");
    auto category = scanChrome();
    const auto logins = node(category, Kind::LoginHistory);
    ASSERT_EQ(logins->childrens.size(), 3u);
    tick(logins, {1});  // o'brien
    // Keys that would be statement text if they were spliced in.
    const auto visits = node(category, Kind::Visit);
    // Visit keys must be int64. These strings fail their records and must not run as SQL or reach
    // the urls table.
    visits->childrens[0]->attachInformation = std::string("1 or 1=1");
    visits->childrens[1]->attachInformation = std::string("11; delete from urls");
    tick(visits, {0, 1});
    const auto cookies = node(category, Kind::Cookies);
    // A cookie key must be the int64 creation time. This string fails its record.
    cookies->childrens[0]->attachInformation = std::string("'' or 1=1");
    tick(cookies, {0});

    const auto [result, failed] = PrivacyCleanService::cleanChrome(category);
    EXPECT_EQ(result, Outcome::Fail);
    // Two visits and one cookie fail; the ticked o'brien login is not among them.
    EXPECT_EQ(failed.size(), 3u);
    for (const auto& record : failed) EXPECT_EQ(record->deleteStatus.load(), kError);
    const fs::path history = profile / "History";
    // Visits, pages and cookies are all unchanged.
    EXPECT_EQ(rows(history, "visits"), 4);
    EXPECT_EQ(rows(history, "urls"), 3);
    EXPECT_EQ(rows(profile / "Cookies", "cookies"), 2);
    // Only o'brien's row went, 3 to 2, and the comma-holding "me,too" login is still there.
    EXPECT_EQ(rows(profile / "Login Data", "logins"), 2);
    EXPECT_EQ(rows(profile / "Login Data", "logins", "username_value = 'o''brien'"), 0);
    EXPECT_EQ(rows(profile / "Login Data", "logins", "username_value = 'me,too'"), 1);
}

// With Cookies held by another connection, both ticked cookies fail and keep their rows and
// records; the unheld Web Data store is still erased.
TEST_F(PrivacyCleanTest, LockedStoreFailsItsRecordsAndKeepsTheRows) {
    const fs::path profile = chromeProfile();
    makeChromeProfile(profile, home);
    auto category = scanChrome();
    tick(node(category, Kind::Cookies), {0, 1});
    tick(node(category, Kind::AutoValue), {0});
    // A short busy timeout keeps the clean from waiting long on the held lock.
    PrivacyCleanService::setBusyTimeout(10ms);

    const auto [result, failed] =
        whileHeld(profile / "Cookies", [&] { return PrivacyCleanService::cleanChrome(category); });

    EXPECT_EQ(result, Outcome::Fail);
    EXPECT_EQ(failed.size(), 2u);
    // A node with a failed record carries the error status and keeps its records.
    EXPECT_EQ(node(category, Kind::Cookies)->deleteStatus.load(), kError);
    EXPECT_EQ(node(category, Kind::Cookies)->childrens.size(), 2u);
    EXPECT_EQ(rows(profile / "Cookies", "cookies"), 2);
    // The other store was not held: its form value went.
    EXPECT_EQ(rows(profile / "Web Data", "autofill"), 0);
}

// Each store is erased on its own, side by side with the others; the failures still come back in
// the order of the kinds, as one erase after another gives them.
TEST_F(PrivacyCleanTest, FailuresFromSeveralStoresComeBackInKindOrder) {
    const fs::path profile = chromeProfile();
    makeChromeProfile(profile, home);
    auto category = scanChrome();
    const auto visits = node(category, Kind::Visit);
    const auto cookies = node(category, Kind::Cookies);
    const auto forms = node(category, Kind::AutoValue);
    visits->childrens[0]->attachInformation = std::string("not a number");
    tick(visits, {0, 1});
    tick(cookies, {0, 1});
    forms->childrens[0]->attachInformation = std::any();
    tick(forms, {0});
    // The expected list follows the kind order (visits, cookies, forms), whatever order the stores
    // finish in.
    const std::vector<FileInformationPtr> expected{visits->childrens[0], cookies->childrens[0],
                                                   cookies->childrens[1], forms->childrens[0]};
    const FileInformationPtr erasedVisit = visits->childrens[1];
    PrivacyCleanService::setBusyTimeout(10ms);

    const auto [result, failed] =
        whileHeld(profile / "Cookies", [&] { return PrivacyCleanService::cleanChrome(category); });

    EXPECT_EQ(result, Outcome::Fail);
    EXPECT_EQ(failed, expected);
    // One failed visit does not stop the other ticked visit in the same store from being erased.
    EXPECT_EQ(erasedVisit->deleteStatus.load(), kSuccess);
    EXPECT_EQ(rows(profile / "History", "visits"), 3);
    EXPECT_EQ(rows(profile / "Cookies", "cookies"), 2);
    // Each of the three nodes with any failed record carries the error status, the visit node
    // included, though one of its visits went.
    EXPECT_EQ(visits->deleteStatus.load(), kError);
    EXPECT_EQ(cookies->deleteStatus.load(), kError);
    EXPECT_EQ(forms->deleteStatus.load(), kError);
}

// Adds two more downloads with real files, ticks all three DownloadFile records, and then swaps
// two paths after the scan. The clean must remove only what is still a regular file.
TEST_F(PrivacyCleanTest, DownloadedFilesAreRemovedOnlyAsRegularFiles) {
    const fs::path downloads = home / "Downloads";
    fs::create_directories(downloads);
    makeChromeProfile(chromeProfile(), downloads);
    std::ofstream(downloads / "second.zip") << "2";
    std::ofstream(downloads / "third.zip") << "3";
    // Two rows are added with ids 6 and 7, pointing at second.zip and third.zip.
    execute(chromeProfile() / "History",
            "INSERT INTO downloads VALUES (6,'g','','" + (downloads / "second.zip").string() +
                "',1,0,0,1,0,0,X'',0,0,0,0,'','','','','','','','','','','');"
                "INSERT INTO downloads VALUES (7,'g','','" + (downloads / "third.zip").string() +
                "',1,0,0,1,0,0,X'',0,0,0,0,'','','','','','','','','','','');");
    auto category = scanChrome();
    const auto files = node(category, Kind::DownloadFile);
    ASSERT_EQ(files->childrens.size(), 3u);
    tick(files, {0, 1, 2});
    // Since the scan one download became a link to elsewhere, another a folder.
    const fs::path elsewhere = dir.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    // Paths are copied before the clean, which removes erased records from the tree.
    const std::vector<std::string> paths = {files->childrens[0]->url.path(), files->childrens[1]->url.path(),
                                            files->childrens[2]->url.path()};
    const auto pathOf = [&](std::size_t i) { return paths[i]; };
    // Record 0's path becomes a symlink to a file outside Downloads, so removing it through the
    // link would reach that file.
    fs::remove(pathOf(0));
    fs::create_symlink(elsewhere, pathOf(0));
    // Record 1's path becomes a non-empty folder.
    fs::remove(pathOf(1));
    fs::create_directories(fs::path(pathOf(1)) / "inside");

    const auto [result, failed] = PrivacyCleanService::cleanChrome(category);
    EXPECT_EQ(result, Outcome::Fail);
    EXPECT_EQ(failed.size(), 2u);
    // The link, its target's bytes, and the folder's contents all survive, and both records count
    // as failed; only the unchanged third file is removed.
    EXPECT_TRUE(fs::is_symlink(pathOf(0)));
    EXPECT_EQ(fileBytes(elsewhere), "keep");
    EXPECT_TRUE(fs::exists(fs::path(pathOf(1)) / "inside"));
    EXPECT_FALSE(fs::exists(pathOf(2)));
}

// Without the stored profile path the Chrome clean reports success and does nothing: no row is
// erased, and the tick is left in place (no tidy-up).
TEST_F(PrivacyCleanTest, WithoutAStoredProfileNothingIsTouched) {
    makeChromeProfile(chromeProfile(), home);
    auto category = scanChrome();
    tick(node(category, Kind::Cookies), {0});
    category->attachInfomation = std::any();
    const auto [result, failed] = PrivacyCleanService::cleanChrome(category);
    EXPECT_EQ(result, Outcome::Success);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(node(category, Kind::Cookies)->childrens[0]->state.load(), 1);
    EXPECT_EQ(rows(chromeProfile() / "Cookies", "cookies"), 2);
}

// Adds page 3 with two visits and ticks every visit but 24, plus one cookie, form value, search
// and download. Pages lose their row only when nothing references them and no visit is left.
TEST_F(PrivacyCleanTest, FirefoxVisitsKeepBookmarkedPagesAndOtherVisits) {
    const fs::path profile = firefoxProfile();
    fs::create_directories(home / "Downloads");
    makeFirefoxProfile(profile, home / "Downloads", true);
    const fs::path places = profile / "places.sqlite";
    // Page 1 is bookmarked and page 2 has a keyword (foreign_count 1 each); page 3 has two visits.
    execute(places, "INSERT INTO moz_places(id,url,foreign_count) VALUES (3,'https://two.example/',0);"
                    "INSERT INTO moz_historyvisits(id,place_id,visit_date) VALUES (24,3,1),(25,3,2);");
    auto category = scanFirefox();
    const auto visits = node(category, Kind::Visit);
    // Order: page 1 (21, 22, 20), page 2 (23), page 3 (25, 24).
    ASSERT_EQ(visits->childrens.size(), 6u);
    // Positions 0 to 4 are every visit but 24, the last record.
    tick(visits, {0, 1, 2, 3, 4});
    tick(node(category, Kind::Cookies), {0});
    tick(node(category, Kind::AutoValue), {0});
    tick(node(category, Kind::Search), {0});
    tick(node(category, Kind::Download), {0});

    const auto [result, failed] = PrivacyCleanService::cleanFirefox(category);
    EXPECT_EQ(result, Outcome::Success);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(rows(places, "moz_historyvisits"), 1);
    EXPECT_EQ(rows(places, "moz_historyvisits", "id = 24"), 1);
    // Page 1 keeps its row though it has no visits left.
    EXPECT_EQ(rows(places, "moz_places", "id = 1"), 1);  // bookmarked: kept without visits
    // Page 2 is still counted as referenced, even though the ticked search took its keyword row.
    EXPECT_EQ(rows(places, "moz_places", "id = 2"), 1);  // counted as referenced
    EXPECT_EQ(rows(places, "moz_places", "id = 3"), 1);  // one visit left
    EXPECT_EQ(rows(places, "moz_keywords"), 0);
    // Only the ticked download's annotation (id 30) goes; three annotations remain.
    EXPECT_EQ(rows(places, "moz_annos", "id = 30"), 0);
    EXPECT_EQ(rows(places, "moz_annos"), 3);
    EXPECT_EQ(rows(profile / "cookies.sqlite", "moz_cookies"), 0);
    EXPECT_EQ(rows(profile / "formhistory.sqlite", "moz_formhistory"), 0);
    EXPECT_EQ(scalar(places, "PRAGMA integrity_check"), "ok");

    // An unreferenced page leaves with its last visit.
    auto again = scanFirefox();
    const auto left = node(again, Kind::Visit);
    ASSERT_EQ(left->childrens.size(), 1u);
    tick(left, {0});
    PrivacyCleanService::cleanFirefox(again);
    EXPECT_EQ(rows(places, "moz_places", "id = 3"), 0);
    EXPECT_EQ(rows(places, "moz_places", "id = 1"), 1);
}

// Checks that erasing a Firefox login rewrites logins.json only when a login is ticked. The
// rewrite drops just that entry and keeps malformed entries, the other keys' order and the file's
// permissions.
TEST_F(PrivacyCleanTest, FirefoxLoginsKeepTheirFileAndItsOtherKeys) {
    const fs::path profile = firefoxProfile();
    fs::create_directories(home / "Downloads");
    makeFirefoxProfile(profile, home / "Downloads", true);
    const fs::path logins = profile / "logins.json";
    // 0600 is set first, so keeping it after the rewrite can be checked below.
    fs::permissions(logins, fs::perms::owner_read | fs::perms::owner_write);

    // Nothing ticked: the file is not rewritten.
    auto untouched = scanFirefox();
    struct stat before {};
    ::stat(logins.c_str(), &before);
    PrivacyCleanService::cleanFirefox(untouched);
    struct stat after {};
    ::stat(logins.c_str(), &after);
    // The inode is unchanged, so the file was neither replaced nor rewritten when nothing was
    // ticked.
    EXPECT_EQ(before.st_ino, after.st_ino);

    auto category = scanFirefox();
    tick(node(category, Kind::LoginHistory), {0});
    const auto [result, failed] = PrivacyCleanService::cleanFirefox(category);
    EXPECT_EQ(result, Outcome::Success);
    const std::string text = fileBytes(logins);
    // The entry with id 1 is gone from the text.
    EXPECT_EQ(text.find("\"id\":1,"), std::string::npos);
    EXPECT_NE(text.find("\"junk\""), std::string::npos);  // malformed entries are kept as they are
    // nextId still precedes version, so the other top-level keys keep their order.
    EXPECT_LT(text.find("nextId"), text.find("version"));  // other keys in their order
    EXPECT_EQ(fs::status(logins).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Of the two listed logins one remains in the tree.
    EXPECT_TRUE(node(category, Kind::LoginHistory)->childrens.size() == 1u);
}

// Runs the clean as the nobody account, which owns logins.json but may not create files in the
// profile folder. The write fails, and the file must keep its bytes.
TEST_F(PrivacyCleanTest, FirefoxLoginsThatCannotBeWrittenFail) {
    if (!testsupport::canChangeOwners()) GTEST_SKIP() << "needs root to act as another account";
    // The temporary root is opened to every account so that nobody can reach the profile.
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path profile = firefoxProfile();
    fs::create_directories(home / "Downloads");
    makeFirefoxProfile(profile, home / "Downloads", true);
    const fs::path logins = profile / "logins.json";
    // The account may read its logins but not write in the profile folder.
    ::chown(logins.c_str(), testsupport::kNobodyUid, testsupport::kNobodyGid);
    fs::permissions(logins, fs::perms::owner_read | fs::perms::owner_write);
    // Each folder from the profile up to the temporary root becomes 0755 and stays with its owner,
    // so nobody can read and enter them but not create the file a rewrite needs.
    for (fs::path folder = profile; folder != dir.path(); folder = folder.parent_path())
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    auto category = scanFirefox();
    tick(node(category, Kind::LoginHistory), {0});
    const std::string original = fileBytes(logins);
    // The clean runs in a child process under another account, so its result, failure count,
    // remaining records and status come back as one line of text.
    const auto child = testsupport::runAsNobody([&] {
        const auto [result, failed] = PrivacyCleanService::cleanFirefox(category);
        const auto loginNode = node(category, Kind::LoginHistory);
        return std::to_string(static_cast<int>(result)) + " " + std::to_string(failed.size()) + " " +
               std::to_string(loginNode->childrens.size()) + " " +
               std::to_string(loginNode->childrens[0]->deleteStatus.load());
    });
    // The one ticked login fails with the error status and both records stay in the tree.
    EXPECT_EQ(child.output, "1 1 2 3");
    EXPECT_EQ(fileBytes(logins), original);
}

// Stands up a live process named like the browser and points the profile's lock link at it.
// File-based stores (logins, local storage) must then be left alone, while SQLite stores are still
// judged by their own locks.
TEST_F(PrivacyCleanTest, ALiveBrowserLockKeepsTheProfileFiles) {
    const fs::path profile = firefoxProfile();
    fs::create_directories(home / "Downloads");
    makeFirefoxProfile(profile, home / "Downloads", true);
    // A process whose executable is named like the browser holds the profile's lock.
    const fs::path browser = dir.path() / "firefox-esr";
    // A copy of sleep under the browser's name gives /proc an executable with that file name.
    fs::copy_file("/bin/sleep", browser);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(browser.c_str(), "firefox-esr", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The executable shows in /proc once exec is done.
    for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename() != "firefox-esr";
         ++i)
        std::this_thread::sleep_for(5ms);
    // The link's target ends in "+" followed by the pid, the form isFirefoxProfileInUse reads to
    // find the owning process.
    fs::create_symlink("127.0.1.1:+" + std::to_string(pid), profile / "lock");
    EXPECT_TRUE(PrivacyCleanService::isFirefoxProfileInUse(profile.string()));

    auto category = scanFirefox();
    tick(node(category, Kind::LoginHistory), {0});
    tick(node(category, Kind::LocalStorage), {0});
    tick(node(category, Kind::Cookies), {0});
    const std::string logins = fileBytes(profile / "logins.json");
    const auto [result, failed] = PrivacyCleanService::cleanFirefox(category);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    EXPECT_EQ(result, Outcome::Fail);
    // The login and local-storage records fail while the browser is live; the cookie record does
    // not.
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_EQ(fileBytes(profile / "logins.json"), logins);
    EXPECT_TRUE(fs::exists(profile / "storage/default/https+++example.org"));
    // Its databases are judged by what SQLite answers: this one was free.
    EXPECT_EQ(rows(profile / "cookies.sqlite", "moz_cookies"), 0);
    // Once the process is gone the link names nobody.
    EXPECT_FALSE(PrivacyCleanService::isFirefoxProfileInUse(profile.string()));
}

// Writes a Downloads.plist with identifiers ID-1, ID-10 and ID-2 and ticks ID-1 and ID-2. It
// checks that an entry is matched by its whole identifier, so ID-1 does not also take ID-10.
TEST_F(PrivacyCleanTest, SafariDownloadsMatchTheWholeIdentifier) {
    PropertyList::Array history;
    for (const char* identifier : {"ID-1", "ID-10", "ID-2"}) {
        PropertyList::Dictionary entry;
        entry.emplace("DownloadEntryIdentifier", PropertyList(identifier));
        entry.emplace("DownloadEntryPath", PropertyList(std::string("/d/") + identifier));
        history.push_back(PropertyList(std::move(entry)));
    }
    PropertyList::Dictionary top;
    top.emplace("DownloadHistory", PropertyList(history));
    fs::create_directories(safari());
    ASSERT_TRUE(PropertyList(top).writeFile((safari() / "Downloads.plist").string(), PropertyList::Format::Binary));
    std::ofstream(safari() / "LastSession.plist") << "tabs";

    auto category = makeCategory("Safari");
    std::atomic<bool> finished{false};
    // The Safari scan finishes on the main queue, so the main loop is pumped until the callback
    // sets the flag or ten seconds pass.
    PrivacyScanService::scanSafari(category, [&] { finished = true; });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return finished.load(); }, 10s));
    const auto downloads = node(category, Kind::Download);
    // An empty identifier cannot match any entry, so this ticked record must fail rather than
    // erase anything.
    downloads->childrens[2]->attachInformation = std::string();  // no key
    tick(downloads, {0, 2});
    tick(node(category, Kind::LastTab), {0});

    const auto [result, failed] = PrivacyCleanService::cleanSafari(category);
    EXPECT_EQ(result, Outcome::Fail);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->title, "/d/ID-2");
    const auto list = PropertyList::readFile((safari() / "Downloads.plist").string());
    ASSERT_TRUE(list);
    std::vector<std::string> left;
    for (const PropertyList& entry : *list->get("DownloadHistory")->array())
        left.push_back(*entry.get("DownloadEntryIdentifier")->string());
    // Only ID-1 was erased; ID-10, which shares its prefix, and the failed ID-2 stay.
    EXPECT_EQ(left, (std::vector<std::string>{"ID-10", "ID-2"}));
    // Ticking the last tab removes the whole LastSession.plist.
    EXPECT_FALSE(fs::exists(safari() / "LastSession.plist"));
    // The visit slot's placeholder carries no kind and is left alone.
    EXPECT_EQ(category->childrens[0]->deleteStatus.load(), 0);
}

// Writes a Finder plist with eight recent folders and ticks positions 2, 5 and 6. It checks that
// an entry is erased only when the folder at the record's position still has the record's title.
TEST_F(PrivacyCleanTest, FinderRecentFoldersByPositionAndTitle) {
    Tools tools;
    PropertyList::Array folders;
    for (int i = 0; i < 8; ++i) {
        PropertyList::Dictionary entry;
        entry.emplace("name", PropertyList("folder" + std::to_string(i)));
        folders.push_back(PropertyList(std::move(entry)));
    }
    PropertyList::Dictionary top;
    top.emplace("FXRecentFolders", PropertyList(folders));
    top.emplace("ShowPathbar", PropertyList(true));
    const fs::path finder = home / ".config/com.apple.finder.plist";
    fs::create_directories(finder.parent_path());
    ASSERT_TRUE(PropertyList(top).writeFile(finder.string(), PropertyList::Format::Binary));

    auto category = makeCategory("Recent Item");
    PrivacyScanService::scanRecentItem(category, nullptr);
    auto group = category->childrens.at(0);
    tick(group, {2, 5, 6});
    // Entry 6 was renamed since the scan: it is not the record's folder any more.
    group->childrens[6]->title = "renamed";

    const auto [result, failed] = PrivacyCleanService::cleanRecentItem(category);
    EXPECT_EQ(result, Outcome::Fail);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->title, "renamed");
    const auto written = PropertyList::readFile(finder.string());
    std::vector<std::string> names;
    for (const PropertyList& entry : *written->get("FXRecentFolders")->array())
        names.push_back(*entry.get("name")->string());
    // folder2 and folder5 are gone, and the other keys such as ShowPathbar are written back
    // unchanged.
    EXPECT_EQ(names, (std::vector<std::string>{"folder0", "folder1", "folder3", "folder4", "folder6", "folder7"}));
    EXPECT_TRUE(written->get("ShowPathbar")->boolean().value_or(false));
    // After the list changes Finder is restarted once, through the recorded tool runner.
    EXPECT_EQ(tools.commands, (std::vector<std::vector<std::string>>{{"/usr/bin/killall", "Finder"}}));
    // Eight records less the two erased leave six; the failed one stays.
    EXPECT_EQ(category->childrens[0]->childrens.size(), 6u);
}

// Builds a keyed archive holding two items and a properties dictionary, and ticks the first item.
// It checks that the list loses only the link to that item and that the file service is restarted.
TEST_F(PrivacyCleanTest, SharedFileListLosesOnlyTheTickedItemLinks) {
    Tools tools;
    const fs::path list = home / ".local/share/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentDocuments.sfl2";
    fs::create_directories(list.parent_path());
    ArchiveBuilder builder;
    auto first = builder.dictionary({{"Name", builder.add("One")}, {"uuid", builder.add("U-1")}});
    auto second = builder.dictionary({{"Name", builder.add("Two")}, {"uuid", builder.add("U-2")}});
    auto properties = builder.dictionary({{"maxItems", builder.add(PropertyList(10))}});
    auto root = builder.dictionary({{"items", builder.array({first, second})}, {"properties", properties}});
    const std::string original = builder.bytes(root);
    std::ofstream(list, std::ios::binary) << original;

    auto category = makeCategory("Recent Item");
    PrivacyScanService::scanRecentItem(category, nullptr);
    ASSERT_EQ(category->childrens.size(), 1u);
    tick(category->childrens[0], {0});
    const auto [result, failed] = PrivacyCleanService::cleanRecentItem(category);
    EXPECT_EQ(result, Outcome::Success);

    const auto before = kelvra::KeyedArchive::parse(original);
    const auto after = kelvra::KeyedArchive::parse(fileBytes(list));
    ASSERT_TRUE(after);
    // The object count is unchanged: the item's objects stay in the archive, and only its entry in
    // the items array goes.
    EXPECT_EQ(after->objects().size(), before->objects().size());
    const auto decoded = after->decodeRoot();
    const auto& items = *decoded->get("items")->array();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(*items[0].get("uuid")->string(), "U-2");
    // The properties branch still decodes to its stored values.
    EXPECT_EQ(decoded->get("properties")->get("maxItems")->integer(), 10);
    EXPECT_EQ(tools.commands, (std::vector<std::vector<std::string>>{{"/usr/bin/killall", "sharedfilelistd"}}));
    // The kind node keeps its one remaining record.
    EXPECT_EQ(titles(category->childrens[0]), (std::vector<std::string>{"Two"}));
}

// Stores a camera permission for an app bundle and answers the reset tool in five ways. Only a
// zero exit together with a success word in the output counts as a reset.
TEST_F(PrivacyCleanTest, PermissionResetNeedsExitZeroAndAWordOfSuccess) {
    fs::create_directories(home / "Applications/App.app/Contents");
    PropertyList::Dictionary info;
    info.emplace("CFBundleIdentifier", PropertyList("org.example.App"));
    ASSERT_TRUE(PropertyList(info).writeFile((home / "Applications/App.app/Contents/Info.plist").string(),
                                             PropertyList::Format::Xml));
    const fs::path database = home / ".local/share/com.apple.TCC/TCC.db";
    execute(database, schema::permissions);
    // The stored client is lowercase while the bundle says "org.example.App". The scan still ties
    // them, and the command below uses the bundle's spelling.
    execute(database, "INSERT INTO access(service,client,client_type,auth_value,auth_reason,auth_version) "
                      "VALUES ('kTCCServiceCamera','org.example.app',0,2,0,1);");

    struct Case {
        const char* what;
        platform::foundation::ProcessResult answer;
        std::int64_t status;
    };
    // Success needs the tool launched, exit status 0 and output holding a success word
    // ("Successfully" or "TRUE"). A failing exit, empty output, or a tool that could not start
    // each give the error status.
    for (const Case& c : std::vector<Case>{
             {"success", {true, 0, 0, 0, "Successfully reset Camera", ""}, kSuccess},
             {"true", {true, 0, 0, 0, "TRUE\n", ""}, kSuccess},
             {"words but a failing exit", {true, 0, 1, 0, "unsuccessful", ""}, kError},
             {"silent", {true, 0, 0, 0, "", ""}, kError},
             {"no such tool", {false, ENOENT, -1, 0, "", ""}, kError},
         }) {
        SCOPED_TRACE(c.what);
        // A fresh Tools per case gives each case its own command list and answer.
        Tools tools;
        tools.answer = c.answer;
        auto category = makeCategory("Application Permissions");
        std::atomic<bool> finished{false};
        PrivacyScanService::scanApplicationPermission(category, [&] { finished = true; });
        ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return finished.load(); }, 10s));
        ASSERT_EQ(category->childrens.size(), 1u);
        auto record = category->childrens[0]->childrens.at(0);
        tick(category->childrens[0], {0});
        const auto [result, failed] = PrivacyCleanService::cleanApplicationPermission(category);
        // The service name loses its kTCCService prefix, and exactly one reset command is run in
        // every case, whatever the answer.
        EXPECT_EQ(tools.commands, (std::vector<std::vector<std::string>>{
                                      {"/usr/bin/tccutil", "reset", "Camera", "org.example.App"}}));
        EXPECT_EQ(record->deleteStatus.load(), c.status);
        EXPECT_EQ(result, c.status == kSuccess ? Outcome::Success : Outcome::Fail);
        // A group whose every permission was reset leaves the category.
        EXPECT_EQ(category->childrens.size(), c.status == kSuccess ? 0u : 1u);
    }
}

// Adds a cookie with the same creation time as new.example. Since cookies are keyed by creation
// time, erasing the ticked one also removes its twin's row.
TEST_F(PrivacyCleanTest, CookiesSharingACreationTimeGoTogether) {
    const fs::path profile = chromeProfile();
    makeChromeProfile(profile, home);
    execute(profile / "Cookies", "INSERT INTO cookies VALUES (" + chromeTime(20) +
                                     ",'twin.example','','n','v',X'00','/',0,0,0,0,0,0,0,0,0,0,0);");
    auto category = scanChrome();
    const auto cookies = node(category, Kind::Cookies);
    ASSERT_EQ(cookies->childrens.size(), 3u);
    // Position 0 is the newest, new.example; the twin shares its key.
    tick(cookies, {0});  // the first of the two made at the same moment
    const auto [result, failed] = PrivacyCleanService::cleanChrome(category);
    EXPECT_EQ(result, Outcome::Success);
    // Only .old.example is left of the three rows.
    EXPECT_EQ(rows(profile / "Cookies", "cookies"), 1);
    EXPECT_EQ(rows(profile / "Cookies", "cookies", "host_key = '.old.example'"), 1);
    // The twin's record is unticked and stays in the tree, though its row went with the first.
    EXPECT_EQ(cookies->childrens.size(), 2u);
}

// Every scanned row ticked: the erase may empty the table in one statement, but only when nothing
// else is in it. Rows the browser wrote after the scan are not the user's choice and stay.
TEST_F(PrivacyCleanTest, AllRowsTickedSparesRowsWrittenSinceTheScan) {
    const fs::path chrome = chromeProfile();
    makeChromeProfile(chrome, home);
    const fs::path firefox = firefoxProfile();
    makeFirefoxProfile(firefox, home, true);
    auto chromeCategory = scanChrome();
    auto firefoxCategory = scanFirefox();
    for (const auto& category : {chromeCategory, firefoxCategory}) {
        for (const Kind kind : {Kind::Visit, Kind::Cookies}) {
            const auto kindNode = node(category, kind);
            for (const auto& record : kindNode->childrens) record->state = 1;
            kindNode->state = 1;
        }
    }
    // Visit 14 and cookie late.example arrive after the scan, as a browser would write them.
    execute(chrome / "History", "INSERT INTO visits(id,url,visit_time) VALUES (14,2," + chromeTime(5000) + ");");
    execute(chrome / "Cookies", "INSERT INTO cookies VALUES (" + chromeTime(30) +
                                    ",'late.example','','n','v',X'00','/',0,0,0,0,0,0,0,0,0,0,0);");
    // Firefox gets a new page 3 with visit 26, so page 3 has a visit the scan never saw.
    execute(firefox / "places.sqlite", "INSERT INTO moz_places(id,url,foreign_count) VALUES (3,'https://late.example/',0);"
                                       "INSERT INTO moz_historyvisits(id,place_id,visit_date) VALUES (26,3,1);");

    EXPECT_EQ(PrivacyCleanService::cleanChrome(chromeCategory).first, Outcome::Success);
    EXPECT_EQ(PrivacyCleanService::cleanFirefox(firefoxCategory).first, Outcome::Success);
    EXPECT_EQ(rows(chrome / "History", "visits"), 1);
    EXPECT_EQ(rows(chrome / "History", "visits", "id = 14"), 1);
    EXPECT_EQ(rows(chrome / "Cookies", "cookies"), 1);
    EXPECT_EQ(rows(chrome / "Cookies", "cookies", "host_key = 'late.example'"), 1);
    const fs::path places = firefox / "places.sqlite";
    EXPECT_EQ(rows(places, "moz_historyvisits"), 1);
    EXPECT_EQ(rows(places, "moz_historyvisits", "id = 26"), 1);
    // Pages 1 and 2 are still referenced, and page 3 keeps its late visit.
    EXPECT_EQ(rows(places, "moz_places"), 3);  // two still referenced, one with the late visit
    EXPECT_EQ(rows(firefox / "cookies.sqlite", "moz_cookies"), 0);
    // Every scanned visit was erased, so the node has no records, though the late row remains in
    // the store.
    EXPECT_TRUE(node(chromeCategory, Kind::Visit)->childrens.empty());
    for (const fs::path& store : {chrome / "History", chrome / "Cookies", places})
        EXPECT_EQ(scalar(store, "PRAGMA integrity_check"), "ok") << store;

    // Again with nothing written in between: the tables are emptied.
    auto again = scanChrome();
    const auto visits = node(again, Kind::Visit);
    ASSERT_EQ(visits->childrens.size(), 1u);
    tick(visits, {0});
    EXPECT_EQ(PrivacyCleanService::cleanChrome(again).first, Outcome::Success);
    EXPECT_EQ(rows(chrome / "History", "visits"), 0);
    EXPECT_EQ(rows(chrome / "History", "urls"), 3);
}

// Scans a Finder list and a shared-file list and then overwrites both with garbage. It also
// damages a Firefox logins file after its scan. The ticked records must fail, no tool may run, and
// the damaged file must keep its bytes.
TEST_F(PrivacyCleanTest, StoresUnreadableAtCleanTimeFailTheirRecords) {
    Tools tools;
    // A recent-folder list and a shared-file list that stopped being readable after the scan.
    PropertyList::Dictionary entry;
    entry.emplace("name", PropertyList("Projects"));
    PropertyList::Dictionary top;
    top.emplace("FXRecentFolders", PropertyList(PropertyList::Array{PropertyList(entry)}));
    const fs::path finder = home / ".config/com.apple.finder.plist";
    fs::create_directories(finder.parent_path());
    ASSERT_TRUE(PropertyList(top).writeFile(finder.string(), PropertyList::Format::Binary));
    const fs::path list = home / ".local/share/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentHosts.sfl2";
    fs::create_directories(list.parent_path());
    ArchiveBuilder builder;
    auto item = builder.dictionary({{"Name", builder.add("host")}, {"uuid", builder.add("U-9")}});
    std::ofstream(list, std::ios::binary) << builder.bytes(builder.dictionary({{"items", builder.array({item})}}));
    auto recent = makeCategory("Recent Item");
    PrivacyScanService::scanRecentItem(recent, nullptr);
    ASSERT_EQ(recent->childrens.size(), 2u);
    tick(recent->childrens[0], {0});
    tick(recent->childrens[1], {0});
    // Opening without a mode truncates, so both files now hold only the bytes "garbage".
    std::ofstream(finder) << "garbage";
    std::ofstream(list) << "garbage";
    const auto [recentResult, recentFailed] = PrivacyCleanService::cleanRecentItem(recent);
    EXPECT_EQ(recentResult, Outcome::Fail);
    EXPECT_EQ(recentFailed.size(), 2u);
    // No list was changed, so Finder and the shared-file service are not restarted.
    EXPECT_TRUE(tools.commands.empty());

    // Saved logins no longer JSON.
    fs::create_directories(home / "Downloads");
    makeFirefoxProfile(firefoxProfile(), home / "Downloads", true);
    auto firefox = scanFirefox();
    tick(node(firefox, Kind::LoginHistory), {0});
    std::ofstream(firefoxProfile() / "logins.json") << "{not json";
    const auto [result, failed] = PrivacyCleanService::cleanFirefox(firefox);
    EXPECT_EQ(result, Outcome::Fail);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->deleteStatus.load(), kError);
    // A logins file that no longer parses is left exactly as it was.
    EXPECT_EQ(fileBytes(firefoxProfile() / "logins.json"), "{not json");
}

// Ticked row ids are erased per run of consecutive ids when they come in few runs, through the key
// table when scattered: either way exactly the ticked rows go. Rows written after the scan stay,
// also one written into a hole between ticked ids.
TEST_F(PrivacyCleanTest, TickedIdsInRunsOrScatteredEraseExactlyThoseRows) {
    // Ids are listed in ascending order as one comma-joined string, which the sets below produce
    // the same way.
    const auto idList = [](const fs::path& store, const std::string& table) {
        return scalar(store, "select group_concat(id) from (select id from " + table + " order by id)");
    };
    struct Case {
        const char* name;
        std::function<bool(std::int64_t)> tickVisit;  // by Chrome visit id
        std::function<bool(std::int64_t)> tickPage;   // by Firefox page id
    };
    // "runs" ticks every Chrome visit but ids 160 to 169 and every Firefox page but 50 to 59,
    // leaving few long runs. "scattered" ticks even ids, leaving as many runs as ids.
    const std::vector<Case> cases = {
        {"runs", [](std::int64_t id) { return id < 160 || id > 169; },
         [](std::int64_t id) { return id < 50 || id > 59; }},
        {"scattered", [](std::int64_t id) { return id % 2 == 0; }, [](std::int64_t id) { return id % 2 == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path chrome = chromeProfile();
        const fs::path firefox = firefoxProfile();
        // Each case starts from freshly built profiles, so rows erased by the first case cannot
        // affect the second.
        fs::remove_all(chrome);
        fs::remove_all(firefox);
        fs::remove_all(home / "Downloads");
        fs::create_directories(home / "Downloads");
        makeChromeProfile(chrome, home / "Downloads");
        makeFirefoxProfile(firefox, home / "Downloads", true);
        // Chrome visits 100-249 without 145; Firefox pages 10-139 with one visit each (1010-1139).
        std::string visits = "INSERT INTO visits(id,url,visit_time) VALUES (100,1,1)";
        for (int id = 101; id < 250; ++id)
            if (id != 145) visits += ",(" + std::to_string(id) + ",1,1)";
        execute(chrome / "History", visits + ";");
        std::string pages = "INSERT INTO moz_places(id,url,foreign_count) VALUES (10,'https://p10.example/',0)";
        std::string pageVisits = "INSERT INTO moz_historyvisits(id,place_id,visit_date) VALUES (1010,10,1)";
        for (int id = 11; id < 140; ++id) {
            pages += ",(" + std::to_string(id) + ",'https://p" + std::to_string(id) + ".example/',0)";
            pageVisits += ",(" + std::to_string(1000 + id) + "," + std::to_string(id) + ",1)";
        }
        execute(firefox / "places.sqlite", pages + ";" + pageVisits + ";");

        auto chromeCategory = scanChrome();
        auto firefoxCategory = scanFirefox();
        // 145 and 250 are written after the scan, so they must remain whatever is ticked.
        std::set<std::int64_t> chromeLeft{145, 250};  // written after the scan
        const auto chromeVisits = node(chromeCategory, Kind::Visit);
        for (const auto& record : chromeVisits->childrens) {
            const std::int64_t id = std::any_cast<std::int64_t>(record->attachInformation);
            if (c.tickVisit(id)) record->state = 1;
            else chromeLeft.insert(id);
        }
        // The node is marked partly ticked, so the clean never takes it for a fully ticked kind.
        chromeVisits->state = -1;
        // Pages 1 and 2 stay as referenced and page 10 keeps its late visit 2000. Every other page
        // stays only when its visit is unticked.
        std::set<std::int64_t> pagesLeft{1, 2, 10};  // bookmarked, keyword, and a late visit
        std::set<std::int64_t> firefoxLeft{2000};
        const auto firefoxVisits = node(firefoxCategory, Kind::Visit);
        for (const auto& record : firefoxVisits->childrens) {
            const auto key = std::any_cast<PrivacyScanService::VisitKey>(record->attachInformation);
            const std::int64_t page = key.placeID;
            // Visits of pages below 10 are always ticked, so only their page rows, not their
            // visits, survive.
            if (page < 10 || c.tickPage(page)) {
                record->state = 1;
            } else {
                pagesLeft.insert(page);
                firefoxLeft.insert(key.visitID);
            }
        }
        firefoxVisits->state = -1;
        execute(chrome / "History", "INSERT INTO visits(id,url,visit_time) VALUES (145,2,1),(250,2,1);");
        execute(firefox / "places.sqlite", "INSERT INTO moz_historyvisits(id,place_id,visit_date) VALUES (2000,10,1);");

        const auto chromeClean = PrivacyCleanService::cleanChrome(chromeCategory);
        const auto firefoxClean = PrivacyCleanService::cleanFirefox(firefoxCategory);
        EXPECT_EQ(chromeClean.first, Outcome::Success);
        EXPECT_EQ(firefoxClean.first, Outcome::Success);
        EXPECT_TRUE(chromeClean.second.empty());
        EXPECT_TRUE(firefoxClean.second.empty());
        const auto joined = [](const std::set<std::int64_t>& ids) {
            std::string text;
            for (const std::int64_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
            return text;
        };
        EXPECT_EQ(idList(chrome / "History", "visits"), joined(chromeLeft));
        EXPECT_EQ(idList(firefox / "places.sqlite", "moz_historyvisits"), joined(firefoxLeft));
        EXPECT_EQ(idList(firefox / "places.sqlite", "moz_places"), joined(pagesLeft));
        // The tree keeps exactly the unticked records.
        EXPECT_EQ(chromeVisits->childrens.size(), chromeLeft.size() - 2);
        EXPECT_EQ(firefoxVisits->childrens.size(), firefoxLeft.size() - 1);
        for (const fs::path& store : {chrome / "History", firefox / "places.sqlite"})
            EXPECT_EQ(scalar(store, "PRAGMA integrity_check"), "ok") << store;
    }
}

// Ticked ids spread over the whole 64-bit range, up to both ends: too far apart to mark in a map of
// their span, they are sorted into runs. Exactly the ticked rows go, and a row written after the
// scan between two of them stays.
TEST_F(PrivacyCleanTest, TickedIdsAtTheEndsOfTheRangeEraseExactlyThoseRows) {
    const fs::path chrome = chromeProfile();
    makeChromeProfile(chrome, home);
    // The fixture's visits are removed first, so these six are the only scanned rows.
    execute(chrome / "History",
            "DELETE FROM visits;"
            "INSERT INTO visits(id,url,visit_time) VALUES (-9223372036854775808,1,1),(-5,1,1),"
            "(-4,1,1),(7,1,1),(9223372036854775806,1,1),(9223372036854775807,1,1);");
    auto category = scanChrome();
    const auto visits = node(category, Kind::Visit);
    ASSERT_EQ(visits->childrens.size(), 6u);
    for (const auto& record : visits->childrens)
        if (std::any_cast<std::int64_t>(record->attachInformation) != -4) record->state = 1;
    visits->state = -1;
    // Visit 8 falls inside the span of ticked ids but was never ticked.
    execute(chrome / "History", "INSERT INTO visits(id,url,visit_time) VALUES (8,1,1);");

    const auto [result, failed] = PrivacyCleanService::cleanChrome(category);
    EXPECT_EQ(result, Outcome::Success);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(scalar(chrome / "History", "select group_concat(id) from (select id from visits order by id)"),
              "-4,8");
    // Only the unticked visit -4 is left in the tree.
    ASSERT_EQ(visits->childrens.size(), 1u);
    EXPECT_EQ(std::any_cast<std::int64_t>(visits->childrens[0]->attachInformation), -4);
    EXPECT_EQ(scalar(chrome / "History", "PRAGMA integrity_check"), "ok");
}

// When most pages lose their last visit the table is rebuilt around the pages that stay, which keep
// their row id and every value as it was stored. A table with a trigger on it is erased row by row,
// so that the trigger sees only the pages that go.
TEST_F(PrivacyCleanTest, PagesThatStayKeepEveryValueAndTriggersSeeOnlyThePagesThatGo) {
    // Every value of the pages, storage class included.
    const auto dump = [](const fs::path& places) {
        return scalar(
            places,
            "select group_concat(row, ' | ') from (select quote(id) || quote(url) || quote(title) || "
            "quote(rev_host) || quote(visit_count) || quote(hidden) || quote(typed) || quote(frecency) || "
            "quote(last_visit_date) || quote(guid) || quote(foreign_count) || quote(url_hash) || "
            "quote(description) || quote(preview_image_url) || quote(site_name) || quote(origin_id) || "
            "quote(recalc_frecency) || quote(alt_frecency) || quote(recalc_alt_frecency) as row "
            "from moz_places where id in (1, 2, 10, 11) order by id)");
    };
    // Runs once without a trigger and once with an AFTER DELETE trigger on moz_places that records
    // each deleted page id.
    for (const bool withTrigger : {false, true}) {
        SCOPED_TRACE(withTrigger ? "trigger" : "no trigger");
        const fs::path firefox = firefoxProfile();
        fs::remove_all(firefox);
        fs::remove_all(home / "Downloads");
        fs::create_directories(home / "Downloads");
        makeFirefoxProfile(firefox, home / "Downloads", true);
        const fs::path places = firefox / "places.sqlite";
        // Pages 10-49 with a visit each (110-149); page 10 is bookmarked, page 11's visit stays
        // unticked. Page 10 holds values of every storage class.
        std::string pages =
            "INSERT INTO moz_places(id,url,title,frecency,guid,foreign_count,url_hash,description) "
            "VALUES (10,'https://p10.example/',X'00FF',2.5,'g10',1,9007199254740993,NULL)";
        std::string visits = "INSERT INTO moz_historyvisits(id,place_id,visit_date) VALUES (110,10,1)";
        for (int id = 11; id < 50; ++id) {
            pages += ",(" + std::to_string(id) + ",'https://p" + std::to_string(id) + ".example/','Page'," +
                     std::to_string(id) + ",'g" + std::to_string(id) + "',0,0,'')";
            visits += ",(" + std::to_string(100 + id) + "," + std::to_string(id) + ",1)";
        }
        // The unique and plain indexes on moz_places must stay valid after pages are erased, which
        // the integrity check at the end covers.
        execute(places, pages + ";" + visits +
                            ";CREATE UNIQUE INDEX guid_index ON moz_places(guid);"
                            "CREATE INDEX hash_index ON moz_places(url_hash);");
        if (withTrigger) {
            execute(places,
                    "CREATE TABLE gone(id INTEGER);"
                    "CREATE TRIGGER note_gone AFTER DELETE ON moz_places BEGIN INSERT INTO gone VALUES "
                    "(old.id); END;");
        }
        // The dump of pages 1, 2, 10 and 11 is taken before the clean and must come back
        // identical.
        const std::string staying = dump(places);
        ASSERT_FALSE(staying.empty());

        auto category = scanFirefox();
        const auto visitNode = node(category, Kind::Visit);
        // Every visit is ticked except page 11's. Pages 12 to 49, 38 of them, lose their last
        // visit and go, while 1, 2 and 10 stay as referenced.
        for (const auto& record : visitNode->childrens)
            if (std::any_cast<PrivacyScanService::VisitKey>(record->attachInformation).placeID != 11)
                record->state = 1;
        visitNode->state = -1;
        const auto [result, failed] = PrivacyCleanService::cleanFirefox(category);
        EXPECT_EQ(result, Outcome::Success);
        EXPECT_TRUE(failed.empty());

        EXPECT_EQ(scalar(places, "select group_concat(id) from (select id from moz_places order by id)"),
                  "1,2,10,11");
        EXPECT_EQ(dump(places), staying);
        // Only page 11's visit, 111, is left.
        EXPECT_EQ(
            scalar(places, "select group_concat(id) from (select id from moz_historyvisits order by id)"),
            "111");
        // With the trigger, it fires once per erased page, 38 times for ids 12 to 49, and never
        // for a page that stays.
        if (withTrigger) {
            EXPECT_EQ(scalar(places, "select count(*) || ' ' || min(id) || '-' || max(id) from gone"),
                      "38 12-49");
        }
        EXPECT_EQ(scalar(places, "PRAGMA integrity_check"), "ok");
    }
}
