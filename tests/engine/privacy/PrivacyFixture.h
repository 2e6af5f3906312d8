/*
 * Builds a throwaway test world for the privacy scan service. Schema strings recreate real browser
 * and permission tables, and `execute` and `scalar` write and read back SQLite files.
 * `makeChromeProfile` and `makeFirefoxProfile` fill profiles with history, downloads, cookies,
 * logins, form data and storage files, each chosen to carry an edge case. `ArchiveBuilder`
 * assembles binary keyed-archive property lists that share one class entry. `PrivacyTest` points
 * HOME, the XDG data and configuration folders and KELVRA_ROOT into a fresh temporary directory
 * per test, and `node`, `titles` and `keys` take apart the category tree a scan returns.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/privacy/PrivacyScanService.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/PropertyList.h"

namespace privacytest {

namespace fs = std::filesystem;

using kelvra::CategoryInformation;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;
using kelvra::PrivacyScanService;
using platform::foundation::PropertyList;
using Kind = PrivacyScanService::BrowserOperationStatus;

// The browsers' own tables, with the columns they really have (values, encrypted values and
// passwords included, which the suite must never read).
namespace schema {
// Five tables in one script. Many downloads columns are NOT NULL without a default, so every row
// inserted into them must supply every column, as `makeChromeProfile` does.
inline const char* const chromeHistory =
    "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,"
    "visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,last_visit_time INTEGER NOT NULL,"
    "hidden INTEGER DEFAULT 0 NOT NULL);"
    "CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,from_visit INTEGER,"
    "transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,visit_duration INTEGER DEFAULT 0 NOT NULL,"
    "incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL);"
    "CREATE TABLE downloads (id INTEGER PRIMARY KEY,guid VARCHAR NOT NULL,current_path LONGVARCHAR NOT NULL,"
    "target_path LONGVARCHAR NOT NULL,start_time INTEGER NOT NULL,received_bytes INTEGER NOT NULL,"
    "total_bytes INTEGER NOT NULL,state INTEGER NOT NULL,danger_type INTEGER NOT NULL,"
    "interrupt_reason INTEGER NOT NULL,hash BLOB NOT NULL,end_time INTEGER NOT NULL,opened INTEGER NOT NULL,"
    "last_access_time INTEGER NOT NULL,transient INTEGER NOT NULL,referrer VARCHAR NOT NULL,"
    "site_url VARCHAR NOT NULL,tab_url VARCHAR NOT NULL,tab_referrer_url VARCHAR NOT NULL,"
    "http_method VARCHAR NOT NULL,by_ext_id VARCHAR NOT NULL,by_ext_name VARCHAR NOT NULL,etag VARCHAR NOT NULL,"
    "last_modified VARCHAR NOT NULL,mime_type VARCHAR(255) NOT NULL,original_mime_type VARCHAR(255) NOT NULL);"
    "CREATE TABLE downloads_url_chains (id INTEGER NOT NULL,chain_index INTEGER NOT NULL,url LONGVARCHAR NOT NULL,"
    "PRIMARY KEY (id, chain_index));"
    "CREATE TABLE keyword_search_terms (keyword_id INTEGER NOT NULL,url_id INTEGER NOT NULL,"
    "term LONGVARCHAR NOT NULL,normalized_term LONGVARCHAR NOT NULL);";
// Every column is NOT NULL, so inserts give all eighteen values; the UNIQUE key means two rows
// sharing a name and path must differ in host_key.
inline const char* const chromeCookies =
    "CREATE TABLE cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT NULL,top_frame_site_key TEXT NOT NULL,"
    "name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value BLOB NOT NULL,path TEXT NOT NULL,"
    "expires_utc INTEGER NOT NULL,is_secure INTEGER NOT NULL,is_httponly INTEGER NOT NULL,"
    "last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT NULL,is_persistent INTEGER NOT NULL,"
    "priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme INTEGER NOT NULL,"
    "source_port INTEGER NOT NULL,last_update_utc INTEGER NOT NULL,"
    "UNIQUE (host_key, top_frame_site_key, name, path, source_scheme, source_port));";
// Only origin_url, signon_realm, date_created, blacklisted_by_user and scheme lack a default and
// must be given on insert.
inline const char* const chromeLogins =
    "CREATE TABLE logins (origin_url VARCHAR NOT NULL, action_url VARCHAR, username_element VARCHAR,"
    "username_value VARCHAR, password_element VARCHAR, password_value BLOB, submit_element VARCHAR,"
    "signon_realm VARCHAR NOT NULL, date_created INTEGER NOT NULL, blacklisted_by_user INTEGER NOT NULL,"
    "scheme INTEGER NOT NULL, password_type INTEGER, times_used INTEGER, form_data BLOB, display_name VARCHAR,"
    "icon_url VARCHAR, federation_url VARCHAR, skip_zero_click INTEGER, generation_upload_status INTEGER,"
    "possible_username_pairs BLOB, id INTEGER PRIMARY KEY AUTOINCREMENT, date_last_used INTEGER NOT NULL DEFAULT 0,"
    "moving_blocked_for BLOB, date_password_modified INTEGER NOT NULL DEFAULT 0,"
    "UNIQUE (origin_url, username_element, username_value, password_element, signon_realm));";
// The primary key is the (name, value) pair, so the same field name may hold several values.
inline const char* const chromeWebData =
    "CREATE TABLE autofill (name VARCHAR, value VARCHAR, value_lower VARCHAR, date_created INTEGER DEFAULT 0,"
    "date_last_used INTEGER DEFAULT 0, count INTEGER DEFAULT 1, PRIMARY KEY (name, value));";
// Downloads live here as annotations: a moz_annos row points at a moz_anno_attributes row whose
// name says what the content holds.
inline const char* const firefoxPlaces =
    "CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL,"
    "frecency INTEGER NOT NULL, UNIQUE (prefix, host));"
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,"
    "visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,"
    "frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT,"
    "foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT,"
    "preview_image_url TEXT, site_name TEXT, origin_id INTEGER REFERENCES moz_origins(id),"
    "recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,"
    "recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,"
    "visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL,"
    "triggeringPlaceId INTEGER);"
    "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,"
    "position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,"
    "lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0,"
    "syncChangeCounter INTEGER NOT NULL DEFAULT 1);"
    "CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, place_id INTEGER,"
    "post_data TEXT);"
    "CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);"
    "CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER,"
    "content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0,"
    "dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);";
// Created without a baseDomain column; `makeFirefoxProfile` adds one on request so both cookie
// layouts can be built.
inline const char* const firefoxCookies =
    "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT,"
    "value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER,"
    "isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0,"
    "rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0,"
    "CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));";
inline const char* const firefoxForms =
    "CREATE TABLE moz_formhistory (id INTEGER PRIMARY KEY, fieldname TEXT NOT NULL, value TEXT NOT NULL,"
    "timesUsed INTEGER, firstUsed INTEGER, lastUsed INTEGER, guid TEXT);";
// Visits reference items with ON DELETE CASCADE, which SQLite honours only on connections that
// enable foreign keys; visit_time is a REAL, not an integer.
inline const char* const safariHistory =
    "CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT,url TEXT NOT NULL UNIQUE,"
    "domain_expansion TEXT NULL,visit_count INTEGER NOT NULL,daily_visit_counts BLOB NOT NULL,"
    "weekly_visit_counts BLOB NULL,autocomplete_triggers BLOB NULL,"
    "should_recompute_derived_visit_counts INTEGER NOT NULL,visit_count_score INTEGER NOT NULL);"
    "CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT,history_item INTEGER NOT NULL "
    "REFERENCES history_items(id) ON DELETE CASCADE,visit_time REAL NOT NULL,title TEXT NULL,"
    "load_successful BOOLEAN NOT NULL DEFAULT 1,http_non_get BOOLEAN NOT NULL DEFAULT 0,"
    "synthesized BOOLEAN NOT NULL DEFAULT 0,origin INTEGER NOT NULL DEFAULT 0,"
    "generation INTEGER NOT NULL DEFAULT 0,attributes INTEGER NOT NULL DEFAULT 0,score INTEGER NOT NULL DEFAULT 0);";
// last_modified defaults to the current Unix time, and a grant is keyed by service, client, client
// type and indirect object together.
inline const char* const permissions =
    "CREATE TABLE access (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER NOT NULL,"
    "auth_value INTEGER NOT NULL, auth_reason INTEGER NOT NULL, auth_version INTEGER NOT NULL, csreq BLOB,"
    "policy_id INTEGER, indirect_object_identifier_type INTEGER,"
    "indirect_object_identifier TEXT NOT NULL DEFAULT 'UNUSED', indirect_object_code_identity BLOB, flags INTEGER,"
    "last_modified INTEGER NOT NULL DEFAULT (CAST(strftime('%s','now') AS INTEGER)),"
    "PRIMARY KEY (service, client, client_type, indirect_object_identifier));";
}  // namespace schema

// Runs SQL on a database file, creating it (and its folder) when missing.
inline void execute(const std::filesystem::path& database, const std::string& sql) {
    // sqlite3_open creates a missing database file but not its folders, so they are made first.
    std::filesystem::create_directories(database.parent_path());
    sqlite3* handle = nullptr;
    // A fatal assertion in this void helper returns from the helper only; the calling test keeps
    // running after the failure is recorded.
    ASSERT_EQ(sqlite3_open(database.c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs every statement in the string in order and stops at the first error, which
    // is why a single call can apply a whole multi-table schema.
    const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases SQLite's buffer.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    // Checked only after the handle is closed, so a failure does not leave the file open; the
    // failing SQL is printed with the error.
    ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

// One value of a query, as text ("" for none).
inline std::string scalar(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* handle = nullptr;
    std::string value;
    // Read-only without the create flag, so asking about a missing file fails here and never
    // creates it.
    if (sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // Only the first column of the first row is read. No row, a NULL value, a bad query or a
        // missing file all leave the result "", so an empty result cannot tell these apart.
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    // Closed on every path, including when the open itself failed.
    sqlite3_close(handle);
    return value;
}

// Whole file as raw bytes; a file that cannot be opened gives an empty string.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Chrome's times: microseconds since 1601.
inline std::string chromeTime(std::int64_t unixSeconds) { return std::to_string((unixSeconds + 11644473600LL) * 1000000LL); }

// Fills a Chromium-layout profile, and creates in `downloads` the targets that the download rows
// refer to.
inline void makeChromeProfile(const fs::path& profile, const fs::path& downloads) {
    execute(profile / "History", schema::chromeHistory);
    // URL 1 has three visits at 1000, 2000 and 3000 s, URL 2 has one at 4000 s, and row 3 is not a
    // URL, has a title with a slash and is referenced only by a keyword search term; every
    // last_visit_time is 0.
    execute(profile / "History",
            "INSERT INTO urls(id,url,title,last_visit_time) VALUES (1,'https://example.com/a','Example',0),"
            "(2,'https://search.example/q?x=1','',0),(3,'not a url','Search page/Results',0);"
            "INSERT INTO visits(id,url,visit_time) VALUES (10,1," + chromeTime(1000) + "),(11,1," + chromeTime(2000) +
                "),(12,1," + chromeTime(3000) + "),(13,2," + chromeTime(4000) + ");"
            "INSERT INTO keyword_search_terms VALUES (1,3,'term','term');");
    // Five targets, timed 100 to 500 s: a file whose name keeps a literal "%20", a folder, a
    // symlink, a path never created, and an empty path.
    const std::vector<std::pair<std::string, std::int64_t>> targets = {
        {(downloads / "file%20name.zip").string(), 100},  // a regular file, escapes kept
        {(downloads / "folder").string(), 200},
        {(downloads / "link.zip").string(), 300},
        {(downloads / "gone.zip").string(), 400},
        {"", 500},
    };
    std::string insert;
    int id = 1;
    // Ids run 1 to 5 in list order; every other NOT NULL column gets a placeholder, including the
    // guid 'g', an empty current_path and an empty hash blob.
    for (const auto& [path, time] : targets) {
        insert += "INSERT INTO downloads VALUES (" + std::to_string(id++) + ",'g','','" + path + "'," +
                  chromeTime(time) + ",0,0,1,0,0,X'',0,0,0,0,'','','','','','','','','','','');";
    }
    execute(profile / "History", insert);
    // Only the first three targets are made on disk, so gone.zip stays missing.
    std::ofstream(downloads / "file%20name.zip") << "zip";
    fs::create_directories(downloads / "folder");
    // The link points at the percent-named file, so it resolves to a regular file.
    fs::create_symlink(downloads / "file%20name.zip", downloads / "link.zip");

    execute(profile / "Cookies", schema::chromeCookies);
    // Two cookies with the same name and the value 'secret': ".old.example", with a leading dot,
    // at 10 s and "new.example" at 20 s.
    execute(profile / "Cookies",
            "INSERT INTO cookies VALUES (" + chromeTime(10) +
                ",'.old.example','','n','secret',X'00','/',0,0,0,0,0,0,0,0,0,0,0);"
                "INSERT INTO cookies VALUES (" + chromeTime(20) +
                ",'new.example','','n','secret',X'00','/',0,0,0,0,0,0,0,0,0,0,0);");
    execute(profile / "Login Data", schema::chromeLogins);
    // The username holds a comma and the password is a one-byte blob.
    execute(profile / "Login Data",
            "INSERT INTO logins(origin_url,username_value,password_value,signon_realm,date_created,"
            "blacklisted_by_user,scheme) VALUES ('https://a.example/login','me,too',X'01','https://a.example/'," +
                chromeTime(50) + ",0,0);");
    execute(profile / "Web Data", schema::chromeWebData);
    // The value holds a comma, and date_created is a plain 1700000000 rather than a `chromeTime`
    // value.
    execute(profile / "Web Data",
            "INSERT INTO autofill(name,value,value_lower,date_created) VALUES ('email','a,b@example.com','',1700000000);");
    // Local storage holds a five-byte leveldb log, a journal file and a dot file beside it.
    fs::create_directories(profile / "Local Storage/leveldb");
    std::ofstream(profile / "Local Storage/leveldb/000003.log") << "12345";
    std::ofstream(profile / "Local Storage/x.localstorage-journal") << "j";
    std::ofstream(profile / "Local Storage/.hidden") << "h";
}

// Fills a Firefox-layout profile. `withBaseDomain` selects which cookie table layout is built.
inline void makeFirefoxProfile(const fs::path& profile, const fs::path& downloads, bool withBaseDomain) {
    execute(profile / "places.sqlite", schema::firefoxPlaces);
    // Place 1 gets three visits inserted out of time order (1000000, 3000000, 2000000) and place 2
    // is a "%s" keyword URL with one visit. Annotations 30 and 31 name a percent-escaped file and
    // a folder, 32 holds metadata JSON, and 33 repeats the file path under an unrelated attribute.
    execute(profile / "places.sqlite",
            "INSERT INTO moz_places(id,url,title,last_visit_date,foreign_count) VALUES "
            "(1,'https://example.org/','Example',7000000,1),(2,'https://kw.example/%s','Keyword page',8000000,1);"
            "INSERT INTO moz_historyvisits(id,place_id,visit_date) VALUES (20,1,1000000),(21,1,3000000),"
            "(22,1,2000000),(23,2,2700000);"
            "INSERT INTO moz_keywords(id,keyword,place_id) VALUES (5,'kw',2);"
            "INSERT INTO moz_anno_attributes VALUES (1,'downloads/destinationFileURI'),(2,'downloads/metaData'),"
            "(3,'other/path');"
            "INSERT INTO moz_annos(id,place_id,anno_attribute_id,content,dateAdded) VALUES "
            "(30,1,1,'file://" + downloads.string() + "/a%20b.zip',4000000),"
            "(31,1,1,'file://" + downloads.string() + "/sub',5000000),"
            "(32,1,2,'{\"state\":1,\"endTime\":0}',6000000),"
            "(33,1,3,'file://" + downloads.string() + "/a%20b.zip',6000000);");
    // The decoded name "a b.zip" matches the escaped URI "a%20b.zip" in annotation 30.
    std::ofstream(downloads / "a b.zip") << "zip";
    fs::create_directories(downloads / "sub");

    execute(profile / "cookies.sqlite", schema::firefoxCookies);
    if (withBaseDomain) execute(profile / "cookies.sqlite", "ALTER TABLE moz_cookies ADD COLUMN baseDomain TEXT;");
    // The column list and the value list gain baseDomain together, so their counts always match.
    execute(profile / "cookies.sqlite",
            std::string("INSERT INTO moz_cookies(id,name,value,host,path,creationTime") +
                (withBaseDomain ? ",baseDomain" : "") + ") VALUES (40,'n','secret','.www.example.net','/',9000000" +
                (withBaseDomain ? ",'example.net'" : "") + ");");
    execute(profile / "formhistory.sqlite", schema::firefoxForms);
    execute(profile / "formhistory.sqlite",
            "INSERT INTO moz_formhistory(id,fieldname,value,firstUsed) VALUES (50,'q','secret query',11000000);");
    // Login entries cover a numeric id with a time and a password, a string id, a bare string
    // instead of an object, and an object holding only an id.
    std::ofstream(profile / "logins.json")
        << R"({"nextId":4,"logins":[{"id":1,"formSubmitURL":"https://a.example","timeCreated":2500,)"
           R"("encryptedPassword":"x"},{"id":"2","formSubmitURL":"https://b.example"},"junk",)"
           R"({"id":3}],"version":3})";
    // The origin folder name uses "+++" in place of "://".
    fs::create_directories(profile / "storage/default/https+++example.org");
    std::ofstream(profile / "storage/default/https+++example.org/ls.sqlite") << "123";
}


// Builds keyed archives the way the system's archiver lays them out.
class ArchiveBuilder {
public:
    // Slot 0 holds "$null", so the first added object gets uid 1, and a stored uid of 0 can mean
    // "not created yet".
    ArchiveBuilder() { objects_.push_back(PropertyList("$null")); }
    // The uid is the new object's index in `objects_`.
    PropertyList::Uid add(PropertyList object) {
        objects_.push_back(std::move(object));
        return {objects_.size() - 1};
    }
    // Each key string is appended as its own object and referenced by uid, while values are
    // already uids; keys and values stay in matching positions.
    PropertyList::Uid dictionary(const std::vector<std::pair<std::string, PropertyList::Uid>>& entries) {
        PropertyList::Array keys;
        PropertyList::Array values;
        for (const auto& [key, value] : entries) {
            keys.push_back(PropertyList(add(PropertyList(key))));
            values.push_back(PropertyList(value));
        }
        return addCollection(std::move(keys), std::move(values));
    }
    // Same layout as a dictionary but without an NS.keys entry.
    PropertyList::Uid array(const std::vector<PropertyList::Uid>& items) {
        PropertyList::Array values;
        for (const PropertyList::Uid& item : items) values.push_back(PropertyList(item));
        return addCollection(std::nullopt, std::move(values));
    }
    // Wraps the object table with the archiver name, version and a "$top" whose root is `root`,
    // then serialises it all as a binary property list.
    std::string bytes(PropertyList::Uid root) const {
        PropertyList::Dictionary top;
        top.emplace("root", PropertyList(root));
        PropertyList::Dictionary archive;
        archive.emplace("$archiver", PropertyList("NSKeyedArchiver"));
        archive.emplace("$version", PropertyList(100000));
        archive.emplace("$top", PropertyList(std::move(top)));
        archive.emplace("$objects", PropertyList(objects_));
        return PropertyList(std::move(archive)).serialize(PropertyList::Format::Binary).value();
    }

private:
    // Filled one key at a time: an initialiser list of variants trips a false warning of the compiler.
    PropertyList::Uid addCollection(std::optional<PropertyList::Array> keys, PropertyList::Array values) {
        // Fetched first, so on the first collection the class entry takes an index below the
        // collection itself; dictionaries and arrays both point at this one "NSDictionary" class.
        const PropertyList::Uid type = classUid();
        PropertyList::Dictionary object;
        if (keys) object.emplace("NS.keys", PropertyList(std::move(*keys)));
        object.emplace("NS.objects", PropertyList(std::move(values)));
        object.emplace("$class", PropertyList(type));
        return add(PropertyList(std::move(object)));
    }
    PropertyList::Uid classUid() {
        // Created lazily on first use; the 0 check works only because slot 0 is always "$null".
        if (classUid_.value == 0) {
            PropertyList::Dictionary type;
            type.emplace("$classname", PropertyList("NSDictionary"));
            objects_.push_back(PropertyList(std::move(type)));
            classUid_ = {objects_.size() - 1};
        }
        return classUid_;
    }
    // Archive object table in uid order; index 0 is the null marker.
    PropertyList::Array objects_;
    // Uid of the shared class entry, or 0 before any collection is added.
    PropertyList::Uid classUid_{0};
};

// A home, data, configuration and root prefix of the test's own.
class PrivacyTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so `dir` exists before the paths derived from it,
    // and those paths exist before the environment variables that use them.
    testsupport::TempDir dir;
    std::filesystem::path home = dir.path() / "home";
    std::filesystem::path root = dir.path() / "root";
    testsupport::ScopedEnv homeEnv{"HOME", home.string()};
    testsupport::ScopedEnv dataEnv{"XDG_DATA_HOME", (home / ".local/share").string()};
    testsupport::ScopedEnv configEnv{"XDG_CONFIG_HOME", (home / ".config").string()};
    testsupport::ScopedEnv rootEnv{"KELVRA_ROOT", root.string()};

    // Only home is created; root and the profile folders are left to each test and the profile
    // builders.
    void SetUp() override { std::filesystem::create_directories(home); }

    // Profile paths under the test home, with the default profile names used when none is given.
    std::filesystem::path chromeProfile(const std::string& name = "Default") const {
        return home / ".config/chromium" / name;
    }
    std::filesystem::path firefoxProfile(const std::string& name = "abcd.default-esr") const {
        return home / ".mozilla/firefox" / name;
    }
    std::filesystem::path safari() const { return home / "Library/Safari"; }

    // A privacy-kind category with the given title, empty URL and file lists, and zero or empty
    // values elsewhere.
    CategoryInformationPtr makeCategory(const std::string& title) const {
        return std::make_shared<CategoryInformation>(
            0, 0, title, "", 0, "", static_cast<std::int64_t>(kelvra::CategoryInfomationKind::Privacy),
            std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{}, nullptr, std::any(), 0,
            false);
    }
};

// The kind node of a source category holding `kind`; nullptr when none does.
inline FileInformationPtr node(const CategoryInformationPtr& category, Kind kind) {
    // Returns the first child holding a matching Kind. The pointer form of any_cast yields nullptr
    // for an empty any or one holding another type, so such children are skipped.
    for (const FileInformationPtr& child : category->childrens) {
        if (const auto* tag = std::any_cast<Kind>(&child->attachInformation); tag && *tag == kind) return child;
    }
    return nullptr;
}

// Record titles in child order.
inline std::vector<std::string> titles(const FileInformationPtr& kindNode) {
    std::vector<std::string> result;
    for (const FileInformationPtr& record : kindNode->childrens) result.push_back(record->title);
    return result;
}

// One entry per child in order; a record without a Key gives a default-constructed Key, so
// positions still line up with `titles`.
template <typename Key>
std::vector<Key> keys(const FileInformationPtr& kindNode) {
    std::vector<Key> result;
    for (const FileInformationPtr& record : kindNode->childrens) {
        const Key* key = std::any_cast<Key>(&record->attachInformation);
        result.push_back(key ? *key : Key{});
    }
    return result;
}

// Whole seconds since the clock's epoch; duration_cast truncates any fraction toward zero.
inline std::int64_t unixSeconds(kelvra::Date date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

}  // namespace privacytest
