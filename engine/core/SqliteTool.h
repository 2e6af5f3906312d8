#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvra {

// A value bound to a statement parameter ("?" or "?NNN"), never spliced into the SQL text.
using SqliteValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, std::vector<std::uint8_t>>;
// One result row: column name to the column's value as text; NULL columns are missing.
using SqliteRow = std::map<std::string, std::string>;

// One SQLite connection. Databases are never created: a missing browser database stays missing
// instead of appearing, empty, inside another program's folder. One job uses a tool at a time.
class SqliteTool {
public:
    enum class OpenMode { readWrite, readOnly };

    SqliteTool() = default;
    // Closes the connection still open.
    ~SqliteTool();
    SqliteTool(const SqliteTool&) = delete;
    SqliteTool& operator=(const SqliteTool&) = delete;

    sqlite3* runSqliteDB() const noexcept { return runSqliteDB_; }

    // Opens an existing database file, closing any connection the tool still holds. On failure the
    // library's message is printed as one line on standard output and nothing stays open.
    bool openDB(const std::string& dbPath, OpenMode mode = OpenMode::readWrite);
    // `dbPath` is not used. A forced close succeeds even while statements are unfinished.
    bool closeDB(const std::string& dbPath = std::string(), bool forcedClose = true);

    // Runs every statement of the text, dropping rows: (true, "") or (false, "Error"). Only for
    // fixed SQL; statements carrying outside values use the bound form.
    std::pair<bool, std::string> executionSQL(const std::string& SQL);
    // Runs one statement with bound parameters; text after the first statement is refused.
    std::pair<bool, std::string> executionSQL(const std::string& SQL, const std::vector<SqliteValue>& parameters);

    // The rows of the first statement of the text; empty for no rows and for failure alike. When two
    // columns share a name, the later non-NULL one wins.
    std::vector<SqliteRow> queryDBData(const std::string& querySQL);
    std::vector<SqliteRow> queryDBData(const std::string& querySQL, const std::vector<SqliteValue>& parameters);

    // A statement prepared once and run many times with new values, for many small changes in one
    // transaction. It belongs to the tool's connection and must go before the tool closes it.
    class PreparedStatement {
    public:
        explicit PreparedStatement(sqlite3_stmt* handle) : handle_(handle) {}
        ~PreparedStatement();
        PreparedStatement(const PreparedStatement&) = delete;
        PreparedStatement& operator=(const PreparedStatement&) = delete;

        // Runs the statement to its end with `parameters`; false when a value does not bind or a
        // step fails.
        bool run(const std::vector<SqliteValue>& parameters);
        // The first column of the first row as an integer; nothing on failure or without a row.
        std::optional<std::int64_t> integer(const std::vector<SqliteValue>& parameters);

    private:
        sqlite3_stmt* handle_;
    };
    // Nothing when the text is not exactly one statement that prepares on the open connection.
    std::unique_ptr<PreparedStatement> prepare(const std::string& SQL);

    // Column texts of the current row in select order; nothing for NULL. Valid only during the call.
    using RowTexts = std::vector<std::optional<std::string_view>>;
    // Steps the rows of one statement without keeping them, for large results: each row goes to
    // `row` as it is read. False when the statement does not prepare or a step fails (a busy or
    // damaged database); the rows handed over before the failure then are incomplete.
    bool forEachRow(const std::string& querySQL, const std::vector<SqliteValue>& parameters,
                    const std::function<void(const RowTexts&)>& row);

private:
    sqlite3* runSqliteDB_ = nullptr;
};

}  // namespace kelvra
