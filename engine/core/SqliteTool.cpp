/*
 * Wraps one SQLite connection for opening, running, querying and preparing statements, with values
 * always passed through parameter binding. Every statement made here goes through the Statement
 * guard or a PreparedStatement, so it is finalized on every return path. bind checks the parameter
 * count before binding anything. onlyWhitespace rejects any text left after the first statement.
 * The query paths read each column as text cut at its first zero byte.
 */
#include "engine/core/SqliteTool.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "engine/core/GatheredJournalVfs.h"
#include "engine/core/StringExtension.h"

namespace kelvra {

namespace {

// Finalizes the statement on scope exit; a handle still null after a failed prepare is a no-op for
// sqlite3_finalize.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

bool bind(sqlite3_stmt* statement, const std::vector<SqliteValue>& parameters) {
    // The count must match exactly, so "a=? AND b=?" given one value fails before any binding;
    // sqlite3_bind_parameter_count reports the highest index, so "?3" alone expects three values.
    if (static_cast<int>(parameters.size()) != sqlite3_bind_parameter_count(statement)) return false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // SQLite parameter indexes start at 1.
        const int index = static_cast<int>(i) + 1;
        const SqliteValue& value = parameters[i];
        int rc;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            rc = sqlite3_bind_null(statement, index);
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's vector may be
            // destroyed before the statement steps.
            rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            const auto& blob = std::get<std::vector<std::uint8_t>>(value);
            rc = sqlite3_bind_blob64(statement, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

// Decides whether the tail left by sqlite3_prepare_v2 holds a second statement; a null tail counts
// as empty.
bool onlyWhitespace(const char* text) {
    if (text == nullptr) return true;
    for (; *text != '\0'; ++text) {
        // Semicolons count as filler, so "DELETE FROM t;  " passes while "DELETE FROM t; DROP
        // TABLE u" fails.
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r' && *text != ';') return false;
    }
    return true;
}

std::vector<SqliteRow> collectRows(sqlite3_stmt* statement) {
    std::vector<SqliteRow> rows;
    // Stops at the first result other than a row, so an error partway returns the rows read so
    // far, the same as a normal end.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        SqliteRow row;
        const int columns = sqlite3_column_count(statement);
        for (int i = 0; i < columns; ++i) {
            const char* name = sqlite3_column_name(statement, i);
            // Columns whose name is not valid UTF-8, and NULL columns (null text), are left out of
            // the row; a later column with the same name overwrites an earlier one.
            if (name == nullptr || !isValidUTF8(name)) continue;
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            if (value == nullptr) continue;
            // Up to the first zero byte, as a blob with zeros would read as text.
            row[name] = repairedUTF8(std::string(value, std::strlen(value)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

SqliteTool::~SqliteTool() { closeDB(); }

namespace {

// SQLite counts its allocations under one process-wide lock per allocation, on which readers of
// large stores on several threads queue; nothing here reads the counts. Set as the library loads,
// before SQLite starts (refused, harmlessly, when something started it first).
[[maybe_unused]] const bool kAllocationCountsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

}  // namespace

// SQLITE_OPEN_CREATE is never passed, so a missing file makes sqlite3_open_v2 fail instead of
// creating a database.
bool SqliteTool::openDB(const std::string& dbPath, OpenMode mode) {
    // The result is ignored: if a plain close failed, the old handle stays referenced only until
    // runSqliteDB_ is overwritten on success.
    closeDB();
    // A tool serves one job at a time: its connection needs no lock of its own around every call,
    // which readers of large stores on several threads took once per row and column.
    const int flags = (mode == OpenMode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    // Writers journal through the gathering VFS: a large erase journals thousands of pages.
    const char* vfs = mode == OpenMode::readOnly ? nullptr : gatheredJournalVfs();
    if (sqlite3_open_v2(dbPath.c_str(), &handle, flags, vfs) == SQLITE_OK) {
        runSqliteDB_ = handle;
        return true;
    }
    // sqlite3_open_v2 can hand back a handle even when it fails; it holds the error message and
    // must still be closed.
    if (handle != nullptr) {
        const char* message = sqlite3_errmsg(handle);
        if (message != nullptr) std::printf("%s\n", message);
        sqlite3_close_v2(handle);
    }
    return false;
}

bool SqliteTool::closeDB(const std::string&, bool forcedClose) {
    if (runSqliteDB_ == nullptr) return true;
    // sqlite3_close returns SQLITE_BUSY while statements are unfinalized, leaving the handle set
    // so false is returned; sqlite3_close_v2 instead defers the real close until the last
    // statement is finalized.
    const int rc = forcedClose ? sqlite3_close_v2(runSqliteDB_) : sqlite3_close(runSqliteDB_);
    if (rc != SQLITE_OK) return false;
    runSqliteDB_ = nullptr;
    return true;
}

std::pair<bool, std::string> SqliteTool::executionSQL(const std::string& SQL) {
    // sqlite3_exec runs the statements in order and stops at the first error; the changes of
    // earlier statements stay applied.
    if (runSqliteDB_ != nullptr && sqlite3_exec(runSqliteDB_, SQL.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        return {true, std::string()};
    }
    return {false, "Error"};
}

std::pair<bool, std::string> SqliteTool::executionSQL(const std::string& SQL, const std::vector<SqliteValue>& parameters) {
    if (runSqliteDB_ == nullptr) return {false, "Error"};
    Statement statement;
    const char* tail = nullptr;
    // A null handle after a successful prepare means the text held no statement (empty or only a
    // comment), which is reported as an error here.
    if (sqlite3_prepare_v2(runSqliteDB_, SQL.c_str(), -1, &statement.handle, &tail) != SQLITE_OK ||
        statement.handle == nullptr || !onlyWhitespace(tail) || !bind(statement.handle, parameters)) {
        return {false, "Error"};
    }
    int rc;
    // Rows are stepped and dropped until SQLITE_DONE; any other code, such as SQLITE_BUSY, ends
    // the loop and gives "Error".
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return {false, "Error"};
    return {true, std::string()};
}

std::vector<SqliteRow> SqliteTool::queryDBData(const std::string& querySQL) { return queryDBData(querySQL, {}); }

std::vector<SqliteRow> SqliteTool::queryDBData(const std::string& querySQL, const std::vector<SqliteValue>& parameters) {
    if (querySQL.empty() || runSqliteDB_ == nullptr) return {};
    Statement statement;
    // Unlike the bound executionSQL, the tail is not examined, so any text after the first
    // statement is never run.
    if (sqlite3_prepare_v2(runSqliteDB_, querySQL.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK ||
        statement.handle == nullptr || !bind(statement.handle, parameters)) {
        return {};
    }
    return collectRows(statement.handle);
}

SqliteTool::PreparedStatement::~PreparedStatement() { sqlite3_finalize(handle_); }

bool SqliteTool::PreparedStatement::run(const std::vector<SqliteValue>& parameters) {
    // Reset and clear first, so that the previous run's position and values do not carry into this
    // one.
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    if (!bind(handle_, parameters)) return false;
    int rc;
    while ((rc = sqlite3_step(handle_)) == SQLITE_ROW) {
    }
    // Resetting after the run returns the statement to its start before the next call.
    sqlite3_reset(handle_);
    return rc == SQLITE_DONE;
}

// Only the first row is stepped; a NULL in that column reads as 0, and text such as "42" converts
// to 42.
std::optional<std::int64_t> SqliteTool::PreparedStatement::integer(const std::vector<SqliteValue>& parameters) {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    if (!bind(handle_, parameters) || sqlite3_step(handle_) != SQLITE_ROW) {
        sqlite3_reset(handle_);
        return std::nullopt;
    }
    const std::int64_t value = sqlite3_column_int64(handle_, 0);
    sqlite3_reset(handle_);
    return value;
}

std::unique_ptr<SqliteTool::PreparedStatement> SqliteTool::prepare(const std::string& SQL) {
    if (runSqliteDB_ == nullptr) return nullptr;
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(runSqliteDB_, SQL.c_str(), -1, &handle, &tail) != SQLITE_OK || handle == nullptr ||
        !onlyWhitespace(tail)) {
        // A statement that prepared but had trailing text is finalized here; on success the new
        // PreparedStatement takes ownership of the handle.
        sqlite3_finalize(handle);
        return nullptr;
    }
    return std::make_unique<PreparedStatement>(handle);
}

bool SqliteTool::forEachRow(const std::string& querySQL, const std::vector<SqliteValue>& parameters,
                            const std::function<void(const RowTexts&)>& row) {
    if (querySQL.empty() || runSqliteDB_ == nullptr) return false;
    Statement statement;
    if (sqlite3_prepare_v2(runSqliteDB_, querySQL.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK ||
        statement.handle == nullptr || !bind(statement.handle, parameters)) {
        return false;
    }
    const int columns = sqlite3_column_count(statement.handle);
    // One vector is reused for every row; its views point into SQLite's buffers, which the next
    // step invalidates.
    RowTexts texts(static_cast<std::size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement.handle, i));
            if (value == nullptr) {
                // A NULL column becomes an empty optional, so it can be told apart from an empty
                // text.
                texts[static_cast<std::size_t>(i)].reset();
            } else {
                // Up to the first zero byte, as queryDBData reads it.
                texts[static_cast<std::size_t>(i)] = std::string_view(value, std::strlen(value));
            }
        }
        row(texts);
    }
    return rc == SQLITE_DONE;
}

}  // namespace kelvra
