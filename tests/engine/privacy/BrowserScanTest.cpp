/*
 * Checks how PrivacyScanService turns stored browser times into dates, picks the Chrome and
 * Firefox profile folders, and reads each browser's profile into a category tree. Each fixture
 * test builds a fake home holding browser stores, runs a scan, and inspects the eight kind nodes
 * under the category and the records under each node. It checks their order, titles, keys
 * (attachInformation), dates, finder numbers and parent links. The Chrome tests also confirm that
 * a scan writes nothing into the profile and still completes when a store is missing or held under
 * an exclusive SQLite lock.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "PrivacyFixture.h"
#include "engine/core/FilesKind.h"

using namespace privacytest;
using kelvra::PrivacyScanService;
namespace fs = std::filesystem;

// Each case pairs a stored time string with the Unix seconds expected from it; an expected 0 means
// the conversion fell back to the epoch instead of producing a date.
TEST(PrivacyTimes, StoredTimesBecomeDates) {
    struct Case {
        const char* what;
        kelvra::Date date;
        std::int64_t expected;
    };
    // The first case fixes the Chrome base: 11644473600000000 microseconds maps to Unix 0, and a
    // value 1.999999 s later yields 1, so the fraction is truncated, not rounded. "0" would lie
    // before 1970 and is rejected. "1" is read as "missing". Non-numeric text also gives 0.
    // Firefox values are microseconds since 1970, truncated the same way (2700000 gives 2);
    // leading blanks and a sign are accepted and trailing junk is ignored. Safari counts seconds
    // from 978307200, and its "1" is simply one second later. Out-of-range or infinite Unix
    // seconds give the epoch.
    for (const Case& c : std::vector<Case>{
             {"chrome 1970", PrivacyScanService::chromeDate("11644473600000000"), 0},
             {"chrome fraction dropped", PrivacyScanService::chromeDate("11644473601999999"), 1},
             {"chrome 0 is 1601: out of range", PrivacyScanService::chromeDate("0"), 0},
             {"chrome missing (\"1\")", PrivacyScanService::chromeDate("1"), 0},
             {"chrome no number", PrivacyScanService::chromeDate("abc"), 0},
             {"firefox microseconds", PrivacyScanService::firefoxDate("2700000"), 2},
             {"firefox leading blanks and sign", PrivacyScanService::firefoxDate(" +5000000x"), 5},
             {"safari 2001", PrivacyScanService::safariDate("0"), 978307200},
             {"safari missing", PrivacyScanService::safariDate("1"), 978307201},
             {"unix beyond 2262", PrivacyScanService::dateFromUnixSeconds(1e10), 0},
             {"not finite", PrivacyScanService::dateFromUnixSeconds(std::numeric_limits<double>::infinity()), 0},
         }) {
        // The loop shares one assertion, so the trace labels which case failed.
        SCOPED_TRACE(c.what);
        // unixSeconds is applied to every case, so a wrong sub-second part would not show here;
        // the Safari fraction is checked separately below.
        EXPECT_EQ(unixSeconds(c.date), c.expected);
    }
    // Safari keeps the fraction of its seconds.
    EXPECT_EQ(PrivacyScanService::safariDate("0.5").time_since_epoch(),
              std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(978307200500)));
    // The trailing slash is skipped, so the last non-empty component (here the host) is returned;
    // a string with no slash comes back whole.
    EXPECT_EQ(PrivacyScanService::lastPathComponent("https://host.example/"), "host.example");
    EXPECT_EQ(PrivacyScanService::lastPathComponent("plain"), "plain");
}

// Each case lays out the entries of ~/.config/chromium and the profile name getChromeProfile
// should return. An empty folder, or one with only Guest and System entries, still yields
// "Default".
TEST_F(PrivacyTest, ChromeProfileChoice) {
    struct Case {
        std::vector<std::string> entries;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {{"Default", "Profile 1", "Profile 3"}, "Default"},
             {{"Profile 1", "Profile 2", "Profile 10"}, "Profile 2"},
             {{"Guest Profile", "System Profile"}, "Default"},
             {{"Default.old", "Profile 1"}, "Default"},
             {{"default", "Profile 1"}, "Profile 1"},
             {{}, "Default"},
         }) {
        SCOPED_TRACE(c.expected);
        // Clearing .config each round keeps entries of an earlier case from taking part in the
        // next choice.
        fs::remove_all(home / ".config");
        for (const std::string& entry : c.entries) fs::create_directories(home / ".config/chromium" / entry);
        // The cases show the rule as observed: "Default" wins whenever an entry begins with it
        // ("Default.old" counts). The match is case-sensitive ("default" does not count). Among
        // the others "Profile 2" is taken over "Profile 10", so names are compared as text, not as
        // numbers.
        EXPECT_EQ(PrivacyScanService::getChromeProfile(), c.expected);
    }
    // A file counts like a folder.
    fs::remove_all(home / ".config");
    // Only the chromium folder is created, so the plain file below is its sole entry.
    fs::create_directories(home / ".config/chromium");
    std::ofstream(home / ".config/chromium/Profile Backup") << "x";
    // getChromeProfile checks only entry names, not entry types, so a regular file named like a
    // profile is returned.
    EXPECT_EQ(PrivacyScanService::getChromeProfile(), "Profile Backup");
}

// Each case gives the profile folders and decoy regular files under ~/.mozilla/firefox, and the
// full path chooseFirefoxProfile should return, or empty for none.
TEST_F(PrivacyTest, FirefoxProfileChoice) {
    struct Case {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::string expected;  // "" for none
    };
    // The first two cases rank ".default-release" above ".default-esr", and ".default-esr" above
    // ".default". Files are never chosen, even with a better suffix. A dev-edition folder alone
    // yields no profile.
    for (const Case& c : std::vector<Case>{
             {{"a.default", "b.default-release", "c.default-esr"}, {"d.default-release2"}, "b.default-release"},
             {{"a.default", "c.default-esr"}, {"z.default-release"}, "c.default-esr"},
             {{"x.dev-edition-default"}, {}, ""},
             {{}, {}, ""},
         }) {
        SCOPED_TRACE(c.expected);
        fs::remove_all(home / ".mozilla");
        fs::create_directories(home / ".mozilla/firefox");
        for (const std::string& folder : c.folders) fs::create_directories(home / ".mozilla/firefox" / folder);
        // These regular files carry profile-like names only to show they are passed over.
        for (const std::string& file : c.files) std::ofstream(home / ".mozilla/firefox" / file) << "x";
        const auto chosen = PrivacyScanService::chooseFirefoxProfile();
        // value_or maps "no profile" to the empty string, so one comparison covers both outcomes;
        // a chosen profile comes back as its full path.
        EXPECT_EQ(chosen.value_or(""), c.expected.empty() ? "" : (home / ".mozilla/firefox" / c.expected).string());
    }
}

// Builds a full Chrome profile whose downloads point into ~/Downloads, scans it once, and checks
// every kind's records and keys. It then checks that reading left every profile file
// byte-identical and added no file.
TEST_F(PrivacyTest, ChromeScanReadsEveryKindByItsOwnKeys) {
    const fs::path profile = chromeProfile();
    const fs::path downloads = home / "Downloads";
    fs::create_directories(downloads);
    makeChromeProfile(profile, downloads);
    // Every regular file's bytes are captured before the scan, so any write, even by SQLite
    // opening a store, shows up at the end.
    std::map<fs::path, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(profile))
        if (entry.is_regular_file()) before[entry.path()] = fileBytes(entry.path());

    auto category = makeCategory("Chrome");
    int finished = 0;
    // The completion callback must run exactly once, after all eight kinds are filled.
    PrivacyScanService::scanChrome(category, "Default", [&] { ++finished; });
    EXPECT_EQ(finished, 1);
    // The category carries the profile folder it was read from; the clean side reads it back from
    // attachInfomation.
    EXPECT_EQ(std::any_cast<std::string>(category->attachInfomation), profile.string());

    // The eight kind nodes come in this fixed order, and each node's finderID equals its position.
    ASSERT_EQ(category->childrens.size(), 8u);
    const std::vector<Kind> order = {Kind::Visit,   Kind::Download,     Kind::DownloadFile, Kind::Search,
                                     Kind::Cookies, Kind::LoginHistory, Kind::AutoValue,    Kind::LocalStorage};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(std::any_cast<Kind>(category->childrens[i]->attachInformation), order[i]);
        EXPECT_EQ(category->childrens[i]->finderID(), static_cast<std::int64_t>(i));
    }

    // A page visited three times: three records, each keyed by its own visit.
    const auto visits = node(category, Kind::Visit);
    // One page visited three times gives three records with the same title. The last record's
    // title is its URL.
    EXPECT_EQ(titles(visits), (std::vector<std::string>{"Example", "Example", "Example", "https://search.example/q?x=1"}));
    // Visit records are keyed by visit id (10 to 13), not by page, so each visit can be erased on
    // its own.
    EXPECT_EQ(keys<std::int64_t>(visits), (std::vector<std::int64_t>{10, 11, 12, 13}));
    EXPECT_EQ(unixSeconds(visits->childrens[1]->date), 2000);
    EXPECT_EQ(visits->childrens[0]->url.absoluteString(), "https://example.com/a");
    // Read in parts while the other kinds were read: numbered through, each linked to node and category.
    for (std::size_t i = 0; i < visits->childrens.size(); ++i) {
        EXPECT_EQ(visits->childrens[i]->finderID(), static_cast<std::int64_t>(i));
        EXPECT_EQ(visits->childrens[i]->parentFileInfo.lock(), visits);
        EXPECT_EQ(visits->childrens[i]->parentCategoryInfo.lock(), category);
    }

    // Downloads newest first; the stored path taken as it stands; a file only for a regular file.
    const auto entries = node(category, Kind::Download);
    // Download records run newest first. The first has an empty title; the others are titled by
    // the stored path's last component, with percent escapes left undecoded.
    EXPECT_EQ(titles(entries), (std::vector<std::string>{"", "gone.zip", "link.zip", "folder", "file%20name.zip"}));
    // The URL path is the stored path as it stands; "%20" is not turned into a space for Chrome.
    EXPECT_EQ(entries->childrens[4]->url.path(), (downloads / "file%20name.zip").string());
    const auto files = node(category, Kind::DownloadFile);
    // Only the download still present as a regular file gets a DownloadFile record. The missing
    // file, the symlink and the folder are left out. Its key is the download id (1).
    EXPECT_EQ(titles(files), (std::vector<std::string>{"file%20name.zip"}));
    EXPECT_EQ(keys<std::int64_t>(files), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(files->fileKind, static_cast<std::int64_t>(kelvra::FilesKind::File));

    // Search terms are titled by their term, and their records carry no URL.
    const auto searches = node(category, Kind::Search);
    EXPECT_EQ(titles(searches), (std::vector<std::string>{"Results"}));
    EXPECT_TRUE(searches->childrens[0]->url.isEmpty());

    const auto cookies = node(category, Kind::Cookies);
    // Cookies run newest creation first, and each is keyed by its Chrome creation time as stored.
    EXPECT_EQ(titles(cookies), (std::vector<std::string>{"new.example", ".old.example"}));
    EXPECT_EQ(keys<std::int64_t>(cookies),
              (std::vector<std::int64_t>{std::stoll(chromeTime(20)), std::stoll(chromeTime(10))}));

    // Keys of several columns stay apart, whatever they hold.
    const auto logins = node(category, Kind::LoginHistory);
    EXPECT_EQ(titles(logins), (std::vector<std::string>{"a.example"}));
    // The login key keeps origin, signon realm and username as separate fields, so a comma inside
    // "me,too" cannot be confused with a separator.
    EXPECT_EQ(keys<PrivacyScanService::LoginKey>(logins),
              (std::vector<PrivacyScanService::LoginKey>{{"https://a.example/login", "https://a.example/", "me,too"}}));
    EXPECT_EQ(unixSeconds(logins->childrens[0]->date), 50);
    const auto forms = node(category, Kind::AutoValue);
    // A form value is keyed by its name and value, kept apart the same way despite the comma in
    // the value.
    EXPECT_EQ(keys<PrivacyScanService::FormValueKey>(forms),
              (std::vector<PrivacyScanService::FormValueKey>{{"email", "a,b@example.com"}}));
    EXPECT_EQ(unixSeconds(forms->childrens[0]->date), 1700000000);

    // Local storage: the visible items, the journal left out, a folder as one record of its size.
    const auto storage = node(category, Kind::LocalStorage);
    // The Local Storage folder holds visible items and a journal file; only the leveldb folder
    // appears, as one record whose size is its contents' total (5).
    EXPECT_EQ(titles(storage), (std::vector<std::string>{"leveldb"}));
    EXPECT_EQ(storage->childrens[0]->size, 5);
    // parentFinderID 7 is the LocalStorage node's position in the category.
    EXPECT_EQ(storage->childrens[0]->parentFinderID, 7);

    // Reading changed nothing in the profile.
    for (const auto& [path, bytes] : before) EXPECT_EQ(fileBytes(path), bytes) << path;
    std::size_t filesAfter = 0;
    for (const auto& entry : fs::recursive_directory_iterator(profile)) filesAfter += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(filesAfter, before.size());
}

// A profile folder with no stores still yields all eight kind nodes, each empty. Opening nothing
// means no store file is created in it.
TEST_F(PrivacyTest, ChromeEmptyProfileGetsEmptyKindsAndNoNewFile) {
    fs::create_directories(chromeProfile());
    auto category = makeCategory("Chrome");
    // A null completion callback is accepted.
    PrivacyScanService::scanChrome(category, "Default", nullptr);
    ASSERT_EQ(category->childrens.size(), 8u);
    for (const auto& kindNode : category->childrens) EXPECT_TRUE(kindNode->childrens.empty()) << kindNode->title;
    EXPECT_TRUE(fs::is_empty(chromeProfile()));
}

// Checks that Chrome cookies are found under Network/, and that a History store held under an
// exclusive lock empties the four kinds read from it without stopping the other kinds.
TEST_F(PrivacyTest, ChromeNetworkCookiesAndALockedHistory) {
    const fs::path profile = chromeProfile();
    makeChromeProfile(profile, home);
    // Newer releases keep cookies under Network/.
    fs::create_directories(profile / "Network");
    fs::rename(profile / "Cookies", profile / "Network/Cookies");

    // A running browser holds History under an exclusive lock.
    sqlite3* holder = nullptr;
    // A second connection in exclusive locking mode keeps the database locked for as long as the
    // transaction stays open, so the scan's reads of History fail.
    ASSERT_EQ(sqlite3_open((profile / "History").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto category = makeCategory("Chrome");
    PrivacyScanService::scanChrome(category, "Default", nullptr);
    // The lock is released only after the scan has returned.
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // Visits, downloads, downloaded files and searches all come from History, so all four are
    // empty.
    for (Kind kind : {Kind::Visit, Kind::Download, Kind::DownloadFile, Kind::Search})
        EXPECT_TRUE(node(category, kind)->childrens.empty());
    EXPECT_EQ(node(category, Kind::Cookies)->childrens.size(), 2u);
    // The cookie node's URL records which Cookies file was read, so a clean erases from that same
    // file.
    EXPECT_EQ(node(category, Kind::Cookies)->url.path(), (profile / "Network/Cookies").string());
}


// A second, older ".default" folder exists, so this also checks that only the profile
// chooseFirefoxProfile picks is read.
TEST_F(PrivacyTest, FirefoxScanReadsTheChosenProfile) {
    const fs::path profile = firefoxProfile();
    const fs::path downloads = home / "Downloads";
    fs::create_directories(downloads);
    makeFirefoxProfile(profile, downloads, true);
    fs::create_directories(home / ".mozilla/firefox/old.default");

    auto category = makeCategory("Firefox");
    int finished = 0;
    PrivacyScanService::scanFirefox(category, [&] { ++finished; });
    EXPECT_EQ(finished, 1);
    // The category records the chosen profile's folder, not the older one.
    EXPECT_EQ(std::any_cast<std::string>(category->attachInfomation), profile.string());
    ASSERT_EQ(category->childrens.size(), 8u);
    // Firefox places AutoValue at index 5 and LoginHistory at 6, the reverse of Chrome's order.
    EXPECT_EQ(std::any_cast<Kind>(category->childrens[5]->attachInformation), Kind::AutoValue);
    EXPECT_EQ(std::any_cast<Kind>(category->childrens[6]->attachInformation), Kind::LoginHistory);

    // One record per visit, by page then newest first, each keyed by its visit and page.
    const auto visits = node(category, Kind::Visit);
    // Records are grouped by page and newest first within a page. Page 1's visits 21, 22 and 20
    // come before page 2's visit 23. Each key holds visit id and page id.
    EXPECT_EQ(keys<PrivacyScanService::VisitKey>(visits),
              (std::vector<PrivacyScanService::VisitKey>{{21, 1}, {22, 1}, {20, 1}, {23, 2}}));
    EXPECT_EQ(titles(visits)[0], "https://example.org/");
    // The last record's date is two seconds after 1970, read as Firefox microseconds.
    EXPECT_EQ(unixSeconds(visits->childrens[3]->date), 2);
    // Read in parts while the other kinds were read: numbered through, each linked to node and category.
    for (std::size_t i = 0; i < visits->childrens.size(); ++i) {
        EXPECT_EQ(visits->childrens[i]->finderID(), static_cast<std::int64_t>(i));
        EXPECT_EQ(visits->childrens[i]->parentFileInfo.lock(), visits);
        EXPECT_EQ(visits->childrens[i]->parentCategoryInfo.lock(), category);
    }

    // Downloads only from the destination annotations; the escapes kept in the title only.
    const auto entries = node(category, Kind::Download);
    // Download records come only from destination annotations. The title keeps percent escapes
    // ("a%20b.zip") while the URL path below holds the decoded name.
    EXPECT_EQ(titles(entries), (std::vector<std::string>{"a%20b.zip", "sub"}));
    EXPECT_EQ(keys<std::int64_t>(entries), (std::vector<std::int64_t>{30, 31}));
    EXPECT_EQ(entries->childrens[0]->url.path(), (downloads / "a b.zip").string());
    // Only the download still present as a regular file gets a DownloadFile record.
    EXPECT_EQ(titles(node(category, Kind::DownloadFile)), (std::vector<std::string>{"a%20b.zip"}));

    const auto searches = node(category, Kind::Search);
    EXPECT_EQ(titles(searches), (std::vector<std::string>{"kw"}));
    // The search record is keyed by its row id (5).
    EXPECT_EQ(keys<std::int64_t>(searches), (std::vector<std::int64_t>{5}));

    EXPECT_EQ(titles(node(category, Kind::Cookies)), (std::vector<std::string>{"example.net"}));
    EXPECT_EQ(keys<std::int64_t>(node(category, Kind::AutoValue)), (std::vector<std::int64_t>{50}));

    // Logins: entries with an integer id only; milliseconds with their fraction.
    const auto logins = node(category, Kind::LoginHistory);
    // Only login entries with an integer id are listed, keyed by that id as text. An entry with no
    // origin gets an empty title.
    EXPECT_EQ(titles(logins), (std::vector<std::string>{"https://a.example", ""}));
    EXPECT_EQ(keys<std::string>(logins), (std::vector<std::string>{"1", "3"}));
    // Login times are milliseconds and keep their fraction: 2500 ms is two and a half seconds, not
    // truncated to two.
    EXPECT_EQ(logins->childrens[0]->date.time_since_epoch(), std::chrono::milliseconds(2500));
    EXPECT_EQ(logins->childrens[1]->date.time_since_epoch(), std::chrono::milliseconds(1));

    // Firefox storage folders are listed under their on-disk names, with "+" standing in place of
    // ":" and "/".
    EXPECT_EQ(titles(node(category, Kind::LocalStorage)), (std::vector<std::string>{"https+++example.org"}));
}

// makeFirefoxProfile with false leaves baseDomain unset on the cookie, so its host (leading dot
// included) becomes the title.
TEST_F(PrivacyTest, FirefoxCookiesWithoutBaseDomainAreTitledByHost) {
    fs::create_directories(home / "Downloads");
    makeFirefoxProfile(firefoxProfile(), home / "Downloads", false);
    auto category = makeCategory("Firefox");
    PrivacyScanService::scanFirefox(category, nullptr);
    EXPECT_EQ(titles(node(category, Kind::Cookies)), (std::vector<std::string>{".www.example.net"}));
}

// A ".dev-edition-default" folder alone is never chosen, so the scan has no profile. It still
// calls back once and produces eight empty kinds, and the category carries no profile path.
TEST_F(PrivacyTest, FirefoxWithoutProfileGetsEightEmptyKinds) {
    fs::create_directories(home / ".mozilla/firefox/x.dev-edition-default");
    auto category = makeCategory("Firefox");
    int finished = 0;
    PrivacyScanService::scanFirefox(category, [&] { ++finished; });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(category->attachInfomation.has_value());
    ASSERT_EQ(category->childrens.size(), 8u);
    for (const auto& kindNode : category->childrens) EXPECT_TRUE(kindNode->childrens.empty());
}
