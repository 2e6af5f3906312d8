/*
 * Builds small SQLite files with the raw sqlite3 API, then checks SqliteTool against them: how
 * query rows become column-name maps, which statements execution and queries run, how bound values
 * stay apart from SQL text, that opening never creates a file, and how a writer's journal keeps a
 * large change whole. Each test makes its own TempDir database, so no state passes between tests.
 * Within a test, the tool holds one connection that openDB replaces and closeDB drops. fingerprint
 * reads rows through the plain library, so those checks do not rest on the tool under test.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "TempDir.h"
#include "engine/core/SqliteTool.h"

using kelvra::SqliteRow;
using kelvra::SqliteTool;

namespace {

// Builds a database the way another program would have left it.
std::string makeDatabase(const testsupport::TempDir& dir, const std::string& name, const std::string& sql) {
    // The file sits under the test's TempDir, so it goes away with the directory.
    const std::string path = (dir.path() / name).string();
    sqlite3* db = nullptr;
    // The create flag is passed here so the file exists before the tool opens it; the tool itself
    // is expected never to create one.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // sqlite3_exec runs every statement in the script, so one string both creates the tables and
    // inserts the rows.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before returning, so the tool under test sees committed data and finds no lock held
    // by this connection.
    sqlite3_close(db);
    return path;
}

// Both tables have an id column, which the join tests rely on. Url 2 has a NULL title and visits
// 10 and 12 have a NULL note, so the tests can see NULL columns dropped from rows.
const char* kHistory =
    "create table urls(id integer primary key, url text, title text);"
    "create table visits(id integer primary key, url integer, visit_time integer, note text);"
    "insert into urls values(1, 'https://a.example/', 'A'), (2, 'https://b.example/', NULL);"
    "insert into visits values(10, 1, 42, NULL), (11, 2, 43, 'x'), (12, 1, 44, NULL);";

}  // namespace

// A row maps column name to text. When two columns share a name, the later non-NULL value wins,
// and NULL columns are left out.
TEST(SqliteTool, JoinRowsKeepTheLaterColumnOfANameAndLeaveOutNulls) {
    testsupport::TempDir dir;
    SqliteTool tool;
    ASSERT_TRUE(tool.openDB(makeDatabase(dir, "History", kHistory), SqliteTool::OpenMode::readOnly));
    const auto rows = tool.queryDBData(
        "select urls.id, urls.title, visits.id, visits.visit_time, visits.note from urls join visits "
        "on visits.url = urls.id order by visits.id");
    ASSERT_EQ(rows.size(), 3u);
    // For visit 10, urls.id 1 is overwritten by visits.id 10 under "id", title A stays, and the
    // NULL note is omitted, leaving three keys.
    EXPECT_EQ(rows[0], (SqliteRow{{"id", "10"}, {"title", "A"}, {"visit_time", "42"}}));
    // Visit 11 joins url 2, whose title is NULL, so there is no title key, but note 'x' appears.
    EXPECT_EQ(rows[1], (SqliteRow{{"id", "11"}, {"visit_time", "43"}, {"note", "x"}}));
    // A NULL later column leaves the earlier value of the same name in place.
    const auto earlier = tool.queryDBData("select urls.id, visits.note as id from urls join visits on visits.id = 10");
    // The join condition is true for every urls row, so one row comes back per url (ids 1 and 2).
    // The aliased note is NULL, so urls.id stays under "id".
    EXPECT_EQ(earlier, (std::vector<SqliteRow>{{{"id", "1"}}, {{"id", "2"}}}));
    // An all-NULL row still counts: the result is one empty map, not an empty vector.
    EXPECT_EQ(tool.queryDBData("select NULL as a, NULL as b"), std::vector<SqliteRow>{SqliteRow{}});
    // Empty SQL and a failing prepare both give no rows, which looks the same as an empty result;
    // forEachRow is what tells these apart.
    EXPECT_TRUE(tool.queryDBData("").empty());
    EXPECT_TRUE(tool.queryDBData("select * from missing_table").empty());
    EXPECT_TRUE(tool.closeDB("", false));
}

// executionSQL runs every statement in a script, while queryDBData stops after the first.
TEST(SqliteTool, ExecutionRunsEveryStatementQueryOnlyTheFirst) {
    testsupport::TempDir dir;
    SqliteTool tool;
    ASSERT_TRUE(tool.openDB(makeDatabase(dir, "db", kHistory)));
    // Both deletes run and only visit 12 remains. Success is the pair (true, empty string).
    EXPECT_EQ(tool.executionSQL("delete from visits where id = 10; delete from visits where id = 11"),
              std::make_pair(true, std::string()));
    EXPECT_EQ(tool.queryDBData("select id from visits").size(), 1u);
    // A select passed to executionSQL succeeds and returns no rows.
    EXPECT_EQ(tool.executionSQL("select * from urls"), std::make_pair(true, std::string()));
    // A syntax error yields false with the fixed text "Error", not SQLite's own message.
    EXPECT_EQ(tool.executionSQL("delete frm visits"), std::make_pair(false, std::string("Error")));
    // Only the first select's row comes back; the second statement never runs.
    EXPECT_EQ(tool.queryDBData("select id from urls where id = 1; select id from urls where id = 2"),
              (std::vector<SqliteRow>{{{"id", "1"}}}));
}

TEST(SqliteTool, BoundValuesStayData) {
    testsupport::TempDir dir;
    SqliteTool tool;
    ASSERT_TRUE(tool.openDB(makeDatabase(dir, "db", kHistory)));
    // Holds a quote, a semicolon, a comment marker, double quotes and commas, so splicing it into
    // SQL text would end the literal and add a statement.
    const std::string hostile = "x'); drop table urls; --, \"quoted\", comma,";
    // Values bind to placeholders in order: integer 3, the string, and nullptr as SQL NULL.
    EXPECT_EQ(tool.executionSQL("insert into urls(id, url, title) values(?, ?, ?)", {std::int64_t{3}, hostile, nullptr}),
              std::make_pair(true, std::string()));
    // Reading back by bound id returns the string byte for byte, so it was stored as a single
    // value.
    EXPECT_EQ(tool.queryDBData("select url from urls where id = ?", {std::int64_t{3}}),
              (std::vector<SqliteRow>{{{"url", hostile}}}));
    // "is ?" bound to NULL matches the NULL titles of url 2 and the new url 3, so the count is 2.
    EXPECT_EQ(tool.queryDBData("select count(*) as n from urls where title is ?", {nullptr}),
              (std::vector<SqliteRow>{{{"n", "2"}}}));
    // A double binds as a real. Of url 1's visits (times 42 and 44), only 12 is above 42.5, so 10
    // and 11 remain and the count below is 2.
    EXPECT_EQ(tool.executionSQL("delete from visits where url = ? and visit_time > ?", {std::int64_t{1}, 42.5}).first, true);
    EXPECT_EQ(tool.queryDBData("select id from visits order by id").size(), 2u);
    // Wrong parameter count, or a second statement riding along, is refused.
    EXPECT_FALSE(tool.executionSQL("delete from visits where id = ?", {}).first);
    // With bound values, a trailing statement makes the whole call fail; the url count of 3 below
    // shows the drop never ran.
    EXPECT_FALSE(tool.executionSQL("delete from visits where id = ?; drop table urls", {std::int64_t{11}}).first);
    EXPECT_EQ(tool.queryDBData("select count(*) as n from urls"), (std::vector<SqliteRow>{{{"n", "3"}}}));
}

// Both modes are tried on a missing file, and on a missing parent folder, and no file or folder
// may appear afterwards.
TEST(SqliteTool, NeverCreatesADatabase) {
    testsupport::TempDir dir;
    SqliteTool tool;
    const auto missing = dir.path() / "Cookies";
    for (auto mode : {SqliteTool::OpenMode::readWrite, SqliteTool::OpenMode::readOnly}) {
        EXPECT_FALSE(tool.openDB(missing.string(), mode));
        EXPECT_FALSE(std::filesystem::exists(missing));
        // After a failed open, the tool exposes no connection handle.
        EXPECT_EQ(tool.runSqliteDB(), nullptr);
    }
    EXPECT_FALSE(tool.openDB((dir.path() / "no-folder" / "db").string()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-folder"));
}

TEST(SqliteTool, ReadOnlyRefusesWritesAndReopeningSwitchesFiles) {
    testsupport::TempDir dir;
    const auto first = makeDatabase(dir, "one", "create table t(v text); insert into t values('one');");
    const auto second = makeDatabase(dir, "two", "create table t(v text); insert into t values('two');");
    SqliteTool tool;
    ASSERT_TRUE(tool.openDB(first, SqliteTool::OpenMode::readOnly));
    // The delete is refused on a read-only connection, and the row stays, as the next query shows.
    EXPECT_FALSE(tool.executionSQL("delete from t").first);
    EXPECT_EQ(tool.queryDBData("select v from t"), (std::vector<SqliteRow>{{{"v", "one"}}}));
    // Opening again on the same tool moves it to the second file, so the next query reads 'two'.
    ASSERT_TRUE(tool.openDB(second));
    EXPECT_EQ(tool.queryDBData("select v from t"), (std::vector<SqliteRow>{{{"v", "two"}}}));
    EXPECT_TRUE(tool.closeDB());
    // A second closeDB on an already closed tool still returns true.
    EXPECT_TRUE(tool.closeDB());
    // With no connection, executionSQL reports "Error" and queryDBData returns nothing.
    EXPECT_EQ(tool.executionSQL("select 1"), std::make_pair(false, std::string("Error")));
    EXPECT_TRUE(tool.queryDBData("select 1 as one").empty());
}

TEST(SqliteTool, StreamedRowsTellFailureFromNoRows) {
    testsupport::TempDir dir;
    SqliteTool tool;
    ASSERT_TRUE(tool.openDB(makeDatabase(dir, "History", kHistory), SqliteTool::OpenMode::readOnly));
    std::vector<std::string> seen;
    // Each RowTexts entry tests false for a NULL column and dereferences to the column's text
    // otherwise.
    EXPECT_TRUE(tool.forEachRow("select id, note from visits order by id", {}, [&](const SqliteTool::RowTexts& row) {
        seen.push_back(std::string(*row[0]) + "=" + (row[1] ? std::string(*row[1]) : "NULL"));
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"10=NULL", "11=x", "12=NULL"}));
    bool called = false;
    // A query that matches nothing returns true and never calls the callback. The missing table
    // below returns false, a difference queryDBData cannot show.
    EXPECT_TRUE(tool.forEachRow("select id from visits where id = ?", {std::int64_t{99}},
                                [&](const SqliteTool::RowTexts&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(tool.forEachRow("select * from missing_table", {}, [](const SqliteTool::RowTexts&) {}));
}

TEST(SqliteTool, PreparedStatementsRunAgainWithNewValues) {
    testsupport::TempDir dir;
    SqliteTool tool;
    ASSERT_TRUE(tool.openDB(makeDatabase(dir, "History", kHistory)));
    // prepare gives null both for text with two statements and for a statement that fails to
    // prepare.
    EXPECT_EQ(tool.prepare("delete from visits where id = 10; delete from urls"), nullptr);
    EXPECT_EQ(tool.prepare("delete from nowhere where id = ?"), nullptr);
    // Two prepared statements live at once on one connection, and each can run many times with new
    // bound values.
    auto erase = tool.prepare("delete from visits where id = ?");
    auto count = tool.prepare("select count(*) from visits where id = ?");
    ASSERT_TRUE(erase && count);
    EXPECT_TRUE(erase->run({std::int64_t{10}}));
    // The string binds as a value compared with the id, so it matches no row; run still reports
    // success.
    EXPECT_TRUE(erase->run({std::string("11 or 1=1")}));  // a value, matching no id
    // With no values, the placeholder is left unbound and run reports failure.
    EXPECT_FALSE(erase->run({}));                          // a parameter left unbound
    // Only visit 10 was erased, so the counts are 0, 1 and 1.
    EXPECT_EQ(count->integer({std::int64_t{10}}), 0);
    EXPECT_EQ(count->integer({std::int64_t{11}}), 1);
    EXPECT_EQ(count->integer({std::int64_t{12}}), 1);
    // Both statements are released before closeDB, so none outlives the connection it was prepared
    // on.
    erase.reset();
    count.reset();
    EXPECT_TRUE(tool.closeDB());
}

namespace {

// 3000 rows of 1000 characters: an erase of two thirds journals far more than a few pages, and a
// cache of ten pages spills changed pages into the database while the transaction runs.
std::string makeLargeDatabase(const testsupport::TempDir& dir, const std::string& name) {
    // The recursive CTE yields ids 1 to 3000. Each value is the hex of 500 random bytes, so
    // contents differ on every build and fingerprints are compared only within one run.
    return makeDatabase(dir, name,
                        "create table t(id integer primary key, v text);"
                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                        "insert into t select i, hex(randomblob(500)) from n;");
}

// What the rows hold, read through the default VFS; a hot journal left beside the file is rolled
// back by this first read.
std::string fingerprint(const std::string& path) {
    sqlite3* db = nullptr;
    std::string text;
    // Opened read-write but without create: a hot journal can be rolled back, and a missing file
    // leaves the text empty.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // One row: the integrity check result, the row count, the id sum, and a weighted sum of
        // one character per row. For the full table this starts "ok 3000 4501500", since 1+…+3000
        // = 4501500.
        sqlite3_exec(
            db,
            "select (select integrity_check from pragma_integrity_check) || ' ' || count(*) || ' ' || sum(id) || ' ' "
            "|| sum(unicode(substr(v, id % 900 + 1, 1)) * id) from t",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                // Returning 0 lets sqlite3_exec go on; the select has only one row anyway.
                return 0;
            },
            &text, nullptr);
    }
    // Called even when the open failed, because sqlite3_open_v2 can still hand back a handle that
    // must be freed, and closing null does nothing.
    sqlite3_close(db);
    return text;
}

}  // namespace

TEST(SqliteTool, AWriterSpillingALargeChangeCommitsOrRollsItBackWhole) {
    // The same spilled change is run to commit and to rollback, each on a fresh database.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        testsupport::TempDir dir;
        const std::string path = makeLargeDatabase(dir, "db");
        const std::string before = fingerprint(path);
        SqliteTool tool;
        ASSERT_TRUE(tool.openDB(path));
        // A ten-page cache forces changed pages into the database file before the transaction
        // ends.
        ASSERT_TRUE(tool.executionSQL("PRAGMA cache_size = 10").first);
        // Takes the write lock at once and keeps the next statements in one transaction across
        // separate executionSQL calls.
        ASSERT_TRUE(tool.executionSQL("BEGIN IMMEDIATE").first);
        // Removes ids not divisible by 3: 2000 of 3000 rows, leaving 1000.
        ASSERT_TRUE(tool.executionSQL("delete from t where id % 3 != 0").first);
        ASSERT_TRUE(tool.executionSQL(commit ? "COMMIT" : "ROLLBACK").first);
        ASSERT_TRUE(tool.closeDB());
        // Once the transaction ends and the tool closes, no journal file is left beside the
        // database.
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        if (commit) {
            // Only the prefix is compared: integrity is ok and 1000 rows remain. The sums depend
            // on random content.
            EXPECT_EQ(fingerprint(path).substr(0, 8), "ok 1000 ");
        } else {
            // A rollback must restore the exact fingerprint, including the sums over random
            // content.
            EXPECT_EQ(fingerprint(path), before);
        }
    }
}

TEST(SqliteTool, AWriterEndingMidChangeLeavesAJournalThatRestoresEveryRow) {
    testsupport::TempDir dir;
    const std::string path = makeLargeDatabase(dir, "db");
    const std::string before = fingerprint(path);
    // Confirms the full, consistent table before the change starts.
    ASSERT_EQ(before.substr(0, 8), "ok 3000 ");
    SqliteTool tool;
    ASSERT_TRUE(tool.openDB(path));
    ASSERT_TRUE(tool.executionSQL("PRAGMA cache_size = 10").first);
    ASSERT_TRUE(tool.executionSQL("BEGIN IMMEDIATE").first);
    // The transaction is left open, so the copies below capture mid-transaction files.
    ASSERT_TRUE(tool.executionSQL("delete from t where id % 3 != 0").first);
    // The files as the system holds them now, as a writer that ended here would leave them: the
    // changed pages already in the database need their originals in the journal.
    const std::string left = (dir.path() / "left").string();
    const std::string bare = (dir.path() / "bare").string();
    // "left" copies the database and journal as a pair; "bare" copies the database alone.
    std::filesystem::copy_file(path, left);
    std::filesystem::copy_file(path + "-journal", left + "-journal");
    std::filesystem::copy_file(path, bare);
    // Without the journal, the spilled pages are read as they are, so the rows already differ.
    EXPECT_NE(fingerprint(bare), before) << "the database itself has changed already";
    // The copied journal is hot, so this read rolls it back and every row matches the original.
    EXPECT_EQ(fingerprint(left), before);
    // The rollback done by that read removes the journal.
    EXPECT_FALSE(std::filesystem::exists(left + "-journal"));
    // Ends the real transaction so the tool gives up its lock before TempDir removes the files.
    ASSERT_TRUE(tool.executionSQL("ROLLBACK").first);
}
