#include "engine/privacy/PrivacyCleanService.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <bit>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/core/FilesKind.h"
#include "engine/core/SqliteTool.h"
#include "engine/privacy/KeyedArchive.h"
#include "engine/privacy/PrivacyScanService.h"
#include "engine/privacy/PrivacyTree.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <nlohmann/json.hpp>

namespace kelvra {

using platform::foundation::ProcessResult;
using platform::foundation::PropertyList;
using Kind = PrivacyScanService::BrowserOperationStatus;
using Outcome = PrivacyCleanService::PrivacyDeleteEnum;

namespace {

constexpr auto kDeleteing = static_cast<std::int64_t>(DeleteStatus::Deleteing);
constexpr auto kDeleteSuccess = static_cast<std::int64_t>(DeleteStatus::DeleteSuccess);
constexpr auto kDeleteError = static_cast<std::int64_t>(DeleteStatus::DeleteError);

struct Settings {
    std::mutex mutex;
    PrivacyCleanService::ToolRunner runner;  // guarded by mutex; empty: the real one
    std::atomic<int> busyMilliseconds{500};
};

Settings& settings() {
    static Settings instance;
    return instance;
}

ProcessResult runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    PrivacyCleanService::ToolRunner runner;
    {
        std::lock_guard lock(settings().mutex);
        runner = settings().runner;
    }
    if (runner) return runner(tool, arguments);
    return platform::foundation::ProcessRunner::run(tool, arguments);
}

// The outcome of one clean call.
struct Clean {
    Outcome result = Outcome::Success;
    std::vector<FileInformationPtr> failed;

    void fail(const FileInformationPtr& record, const std::string& description = std::string()) {
        record->deleteStatus = kDeleteError;
        if (!description.empty()) record->deleteErrorDesc = description;
        failed.push_back(record);
        result = Outcome::Fail;
    }
    PrivacyCleanService::CleanResult finish(const CategoryInformationPtr& category) {
        PrivacyCleanService::sortCategory(category);
        return {result, std::move(failed)};
    }
};

std::optional<Kind> kindOf(const FileInformationPtr& node) {
    if (const auto* kind = std::any_cast<Kind>(&node->attachInformation)) return *kind;
    return std::nullopt;
}

std::vector<FileInformationPtr> ticked(const FileInformationPtr& node) {
    std::vector<FileInformationPtr> records;
    for (const FileInformationPtr& record : node->childrens)
        if (record->state.load() == 1) records.push_back(record);
    return records;
}

// A whole decimal number, nothing else.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A scan keeps an integer column's key as the number, or as its text when it is no number.
std::optional<std::int64_t> numberKey(const FileInformationPtr& record) {
    if (const auto* number = std::any_cast<std::int64_t>(&record->attachInformation)) return *number;
    const auto* text = std::any_cast<std::string>(&record->attachInformation);
    return text ? wholeNumber(*text) : std::nullopt;
}

// The fixed statements of one database kind whose rows are named by text values: the erase and the
// count of what is left of the row, run per record.
struct RowErase {
    std::string erase;
    std::string remaining;
};
// The values a record binds to them; nothing when its key does not fit.
using RowValuesFor = std::function<std::optional<std::vector<SqliteValue>>(const FileInformationPtr& record)>;

// A kind whose rows are named by one whole-number column. The ticked keys go into a temporary table
// and each statement below runs once for all of them: a statement per record costs a lookup in
// every index of the table per statement, and a large erase took seconds.
struct KeyedErase {
    std::string table;
    std::string column;
    // Firefox visits: the page whose last visit went is removed too, unless a bookmark or keyword
    // still points at it.
    bool placesFollow = false;
};
// A record's key (and for a visit its page); nothing when its key does not fit.
struct RecordKey {
    std::int64_t key = 0;
    std::int64_t place = 0;
};
using RecordKeyFor = std::function<std::optional<RecordKey>(const FileInformationPtr& record)>;

// The page cache of an erase: room for every page a large erase row by row changes.
constexpr const char* kLargeCache = "PRAGMA cache_size = -65536";

// Empties a table in one statement. That reads every page of the table once and changes few of
// them, so it runs with SQLite's usual small page cache, which reuses the memory of pages read
// instead of taking fresh memory for each; the large cache is set again after.
bool emptyTable(SqliteTool& tool, const std::string& table) {
    tool.executionSQL("PRAGMA cache_size = -2000");
    const bool emptied = tool.executionSQL("delete from " + table).first;
    tool.executionSQL(kLargeCache);
    return emptied;
}

// Which of a node's ticked records, by position, an erase holds as done until its commit.
using Held = std::vector<bool>;

// The ticked records of one database kind node, erased in one transaction. The body erases and
// judges inside the transaction (which the commit then makes final as a whole) and marks the records
// whose rows are gone; a record whose key does not fit fails alone; a store that cannot be opened,
// locked or committed fails every ticked record.
class NodeErase {
public:
    NodeErase(Clean& clean, const FileInformationPtr& node) : clean_(clean), node_(node) {
        // Positions, not copies of the records: the node's list stays as it is until the clean ends.
        // None when every record is ticked (a select-all): 200,000 positions were 1.6 MB of fresh
        // memory.
        const std::vector<FileInformationPtr>& records = node->childrens;
        std::size_t leading = 0;
        while (leading < records.size() && records[leading]->state.load() == 1) ++leading;
        everyRecord_ = leading == records.size();
        if (everyRecord_) return;
        for (std::size_t i = 0; i < leading; ++i) positions_.push_back(i);
        for (std::size_t i = leading; i < records.size(); ++i)
            if (records[i]->state.load() == 1) positions_.push_back(i);
    }

    std::size_t count() const { return everyRecord_ ? node_->childrens.size() : positions_.size(); }
    const FileInformationPtr& record(std::size_t i) const {
        return node_->childrens[everyRecord_ ? i : positions_[i]];
    }
    void fail(const FileInformationPtr& record, const std::string& description) {
        clean_.fail(record, description);
        failed_ = true;
    }
    void run(const std::string& store, const std::function<Held(SqliteTool&)>& body) {
        if (count() > 0) {
            SqliteTool tool;
            const bool opened =
                PrivacyTree::isRegularFile(store) && tool.openDB(store, SqliteTool::OpenMode::readWrite);
            if (opened) {
                sqlite3_busy_timeout(tool.runSqliteDB(), settings().busyMilliseconds.load());
                // Room for every page a large erase touches: a small cache spills changed pages to
                // the journal again and again inside the one transaction. This connection only.
                tool.executionSQL(kLargeCache);
                tool.executionSQL("PRAGMA temp_store = MEMORY");
                // Pages are read where the system keeps them instead of copied in one system call
                // each; only the pages that change are copied. The write lock the erase holds keeps
                // other writers from shortening the file under the map.
                tool.executionSQL("PRAGMA mmap_size = 1073741824");
            }
            if (!opened || !tool.executionSQL("BEGIN IMMEDIATE").first) {
                for (std::size_t i = 0; i < count(); ++i) fail(record(i), "The store cannot be opened");
            } else {
                const Held held = body(tool);
                const bool committed = tool.executionSQL("COMMIT").first;
                if (!committed) tool.executionSQL("ROLLBACK");
                for (std::size_t i = 0; i < held.size() && i < count(); ++i) {
                    if (!held[i]) continue;
                    if (committed) {
                        // A plain store: an ordered one (a locked exchange) per record took 15 ms
                        // for 200,000 of them. Readers need the value, not an order with others.
                        record(i)->deleteStatus.store(kDeleteSuccess, std::memory_order_release);
                    } else {
                        fail(record(i), "The store refused the change");
                    }
                }
            }
            tool.closeDB(store);
        }
        node_->deleteStatus = failed_ ? kDeleteError : kDeleteSuccess;
    }

private:
    Clean& clean_;
    FileInformationPtr node_;
    std::vector<std::size_t> positions_;  // of the ticked records in the node's list, unless everyRecord_
    bool everyRecord_ = false;
    bool failed_ = false;
};

// Erases the ticked records of a kind named by text values, one prepared statement per record.
void eraseRows(Clean& clean, const FileInformationPtr& node, const std::string& store, const RowErase& statements,
               const RowValuesFor& valuesFor) {
    NodeErase erase(clean, node);
    erase.run(store, [&](SqliteTool& tool) {
        Held held(erase.count());
        const auto eraseRow = tool.prepare(statements.erase);
        const auto remaining = tool.prepare(statements.remaining);
        for (std::size_t i = 0; i < erase.count(); ++i) {
            const FileInformationPtr& record = erase.record(i);
            const std::optional<std::vector<SqliteValue>> values = valuesFor(record);
            if (!eraseRow || !remaining) {
                erase.fail(record, "The store cannot be opened");
            } else if (!values) {
                erase.fail(record, "The record has no usable key");
            } else if (!eraseRow->run(*values)) {
                erase.fail(record, "The store refused the change");
            } else if (remaining->integer(*values) != 0) {
                erase.fail(record, "The row is still there");
            } else {
                held[i] = true;
            }
        }
        return held;
    });
}

// Runs of consecutive whole numbers, each from its first to its last.
using KeyRuns = std::vector<std::pair<std::int64_t, std::int64_t>>;

// More runs than this go through the temporary key table.
constexpr std::size_t kMostKeyRuns = 64;

// The smallest and largest of some whole numbers, and how many there were.
struct KeySpan {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    std::size_t count = 0;

    void add(std::int64_t key) {
        lowest = std::min(lowest, key);
        highest = std::max(highest, key);
        ++count;
    }
};

// The maximal runs of consecutive numbers among some whole numbers that lie in `span`, marked one
// by one. Numbers that lie close together (no more words of their span than numbers) are marked in
// a bitmap of the span, which needs neither a copy of them nor a sort; far-apart ones are copied and
// sorted.
class KeyMarks {
public:
    explicit KeyMarks(const KeySpan& span)
        : span_(span),
          lowest_(static_cast<std::uint64_t>(span.lowest)),
          // In unsigned arithmetic: the distance between any two 64-bit keys fits.
          sparse_(span.count > 0 &&
                  (static_cast<std::uint64_t>(span.highest) - lowest_) / 64 > span.count) {
        if (span.count == 0) return;
        if (sparse_) {
            keys_.reserve(span.count);
        } else {
            words_.resize(static_cast<std::size_t>((static_cast<std::uint64_t>(span.highest) - lowest_) / 64) + 1);
        }
    }

    void mark(std::int64_t key) {
        if (sparse_) {
            keys_.push_back(key);
            return;
        }
        const std::uint64_t at = static_cast<std::uint64_t>(key) - lowest_;
        words_[static_cast<std::size_t>(at / 64)] |= std::uint64_t{1} << (at % 64);
    }

    // Nothing when there are more than `most` runs.
    std::optional<KeyRuns> runs(std::size_t most) {
        KeyRuns runs;
        if (span_.count == 0) return runs;
        if (sparse_) {
            std::sort(keys_.begin(), keys_.end());
            for (const std::int64_t key : keys_) {
                const std::int64_t last = runs.empty() ? 0 : runs.back().second;
                if (!runs.empty() && (key == last || (last != span_.highest && key == last + 1))) {
                    runs.back().second = key;
                    continue;
                }
                if (runs.size() == most) return std::nullopt;
                runs.emplace_back(key, key);
            }
            return runs;
        }
        const auto keyAt = [&](std::uint64_t at) { return static_cast<std::int64_t>(lowest_ + at); };
        bool open = false;  // a run has begun and not yet ended
        for (std::size_t w = 0; w < words_.size(); ++w) {
            const std::uint64_t word = words_[w];
            unsigned bit = 0;
            while (bit < 64) {
                // The next change from marked to unmarked or back, from `bit` on.
                const std::uint64_t ahead = (open ? ~word : word) >> bit;
                if (ahead == 0) break;
                bit += static_cast<unsigned>(std::countr_zero(ahead));
                const std::uint64_t at = std::uint64_t{w} * 64 + bit;
                if (open) {
                    runs.back().second = keyAt(at - 1);
                } else {
                    if (runs.size() == most) return std::nullopt;
                    runs.emplace_back(keyAt(at), keyAt(at));
                }
                open = !open;
            }
        }
        if (open) runs.back().second = span_.highest;
        return runs;
    }

private:
    KeySpan span_;
    std::uint64_t lowest_;
    bool sparse_;
    std::vector<std::uint64_t> words_;
    std::vector<std::int64_t> keys_;
};

// Whether `column` is the row id of `table` in this store: the one key column of a rowid table,
// declared INTEGER. Its values are then whole numbers, and a range of them is found by one seek.
bool isRowID(SqliteTool& tool, const std::string& table, const std::string& column) {
    const auto check = tool.prepare(
        "select (select count(*) = 1 and sum(name = ?2 and upper(type) = 'INTEGER') = 1 from pragma_table_info(?1) "
        "where pk > 0) and not exists (select 1 from pragma_index_list(?1) where origin = 'pk')");
    const std::optional<std::int64_t> answer = check ? check->integer({table, column}) : std::nullopt;
    return answer && *answer == 1;
}

// A page of moz_places nothing holds any more: no bookmark or keyword points at it, no visit is left.
constexpr const char* kUnheldPage =
    "foreign_count = 0 and not exists (select 1 from moz_historyvisits where place_id = moz_places.id)";

// Whether erasing `count` pages of moz_places goes faster by rebuilding the table (rebuildPages)
// than row by row, where each page also leaves each of the table's indexes by a seek of its own:
// when most pages go, and when the rebuild leaves the same table, one whose id is its row id,
// without triggers (they would see every page go and come back) or generated columns (they cannot
// be written).
bool rebuildsPages(SqliteTool& tool, std::int64_t count) {
    const auto all = tool.prepare("select count(*) from moz_places");
    const std::optional<std::int64_t> total = all ? all->integer({}) : std::nullopt;
    if (!total || count == 0 || count * 4 < *total * 3) return false;
    const auto plain = tool.prepare(
        "select not exists (select 1 from sqlite_master where type = 'trigger' and tbl_name = ?1) and "
        "not exists (select 1 from pragma_table_xinfo(?1) where hidden != 0)");
    return plain && plain->integer({std::string("moz_places")}) == 1 && isRowID(tool, "moz_places", "id");
}

// Erases the pages of moz_places the fixed condition `going` names: the others are put aside, the
// table is emptied (its pages and those of its indexes dropped whole) and they are written back as
// they were, row id and every column.
bool rebuildPages(SqliteTool& tool, const std::string& going) {
    return tool.executionSQL("create temp table kelvra_kept as select * from moz_places where (" + going +
                             ") is not 1")
               .first &&
           emptyTable(tool, "moz_places") &&
           tool.executionSQL("insert into moz_places select * from temp.kelvra_kept").first &&
           tool.executionSQL("drop table temp.kelvra_kept").first;
}

// The erase of ticked row ids that come in few runs: each statement once per run, over the range
// of rows the run names (every id in it is ticked, so these are exactly the ticked rows). When no
// row lies outside the runs, one plain delete empties the table. Gives the keys still there after
// the erase; nothing when a statement fails.
std::optional<std::set<std::int64_t>> eraseRuns(SqliteTool& tool, const KeyedErase& kind, const KeyRuns& keys,
                                                const KeyRuns& places) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    const std::string inRun = " from " + kind.table + " where " + kind.column + " between ?1 and ?2";
    const auto anyInRange = tool.prepare("select exists (select 1" + inRun + ")");
    const auto eraseRun = tool.prepare("delete" + inRun);
    if (!anyInRange || !eraseRun || keys.empty()) return std::nullopt;
    // The gaps before, between and after the runs.
    KeyRuns gaps;
    if (keys.front().first > lowest) gaps.emplace_back(lowest, keys.front().first - 1);
    for (std::size_t i = 1; i < keys.size(); ++i) gaps.emplace_back(keys[i - 1].second + 1, keys[i].first - 1);
    if (keys.back().second < highest) gaps.emplace_back(keys.back().second + 1, highest);
    bool onlyTicked = true;
    for (const auto& [first, last] : gaps) {
        const std::optional<std::int64_t> found = anyInRange->integer({first, last});
        if (!found) return std::nullopt;
        if (*found != 0) {
            onlyTicked = false;
            break;
        }
    }
    if (onlyTicked) {
        if (!emptyTable(tool, kind.table)) return std::nullopt;
    } else {
        for (const auto& [first, last] : keys)
            if (!eraseRun->run({first, last})) return std::nullopt;
    }
    if (kind.placesFollow) {
        const std::string inRun =
            std::string(" from moz_places where id between ?1 and ?2 and ") + kUnheldPage;
        const auto countRun = tool.prepare("select count(*)" + inRun);
        const auto eraseRun = tool.prepare("delete" + inRun);
        if (!countRun || !eraseRun) return std::nullopt;
        std::int64_t count = 0;
        for (const auto& [first, last] : places) {
            const std::optional<std::int64_t> inThisRun = countRun->integer({first, last});
            if (!inThisRun) return std::nullopt;
            count += *inThisRun;
        }
        if (rebuildsPages(tool, count)) {
            bool rebuilt =
                tool.executionSQL("create temp table kelvra_page_runs (first integer, last integer)").first;
            const auto addRun =
                rebuilt ? tool.prepare("insert into temp.kelvra_page_runs values (?1, ?2)") : nullptr;
            for (const auto& [first, last] : places)
                rebuilt = rebuilt && addRun && addRun->run({first, last});
            if (!rebuilt ||
                !rebuildPages(tool,
                              std::string("exists (select 1 from temp.kelvra_page_runs where moz_places.id "
                                          "between first and last) and ") +
                                  kUnheldPage))
                return std::nullopt;
        } else {
            for (const auto& [first, last] : places)
                if (!eraseRun->run({first, last})) return std::nullopt;
        }
    }
    std::set<std::int64_t> left;
    for (const auto& [first, last] : keys) {
        const bool read =
            tool.forEachRow("select " + kind.column + inRun, {first, last}, [&](const SqliteTool::RowTexts& row) {
                if (const auto key = row.empty() || !row[0] ? std::nullopt : wholeNumber(std::string(*row[0])))
                    left.insert(*key);
            });
        if (!read) return std::nullopt;
    }
    return left;
}

// Erases the ticked records of a kind named by one whole-number column, each statement once for
// every ticked key (or per run of consecutive row ids, see eraseRuns). When the ticked keys name
// every row of the table, the table is emptied by one plain delete (SQLite then drops its pages
// whole): the same rows, as the transaction holds the store against every other writer.
void eraseKeyedRows(Clean& clean, const FileInformationPtr& node, const std::string& store,
                    const KeyedErase& kind, const RecordKeyFor& keyFor) {
    NodeErase erase(clean, node);
    erase.run(store, [&](SqliteTool& tool) {
        // By position, whether each record has a key; and the span of the keys (and pages).
        Held usable(erase.count());
        KeySpan keySpan;
        KeySpan placeSpan;
        for (std::size_t i = 0; i < erase.count(); ++i) {
            if (const std::optional<RecordKey> key = keyFor(erase.record(i))) {
                usable[i] = true;
                keySpan.add(key->key);
                if (kind.placesFollow) placeSpan.add(key->place);
            } else {
                erase.fail(erase.record(i), "The record has no usable key");
            }
        }
        // The usable keys, read again from the records when needed: a copy of every key is fresh
        // memory, which costs more than the second read.
        const auto eachKey = [&](const auto& visit) {
            for (std::size_t i = 0; i < erase.count(); ++i)
                if (usable[i]) visit(*keyFor(erase.record(i)));
        };
        // The records whose keys are not among `left` are held; all fail when the erase did not
        // run through.
        const auto judge = [&](const std::set<std::int64_t>* left) {
            Held held(erase.count());
            for (std::size_t i = 0; i < erase.count(); ++i) {
                if (!usable[i]) continue;
                if (left == nullptr) {
                    erase.fail(erase.record(i), "The store refused the change");
                } else if (!left->empty() && left->count(keyFor(erase.record(i))->key) > 0) {
                    erase.fail(erase.record(i), "The row is still there");
                } else {
                    held[i] = true;
                }
            }
            if (left == nullptr) tool.executionSQL("ROLLBACK");
            return held;
        };
        if (keySpan.count == 0) return Held();
        if (isRowID(tool, kind.table, kind.column)) {
            // One more read of the records marks both the keys and the pages.
            KeyMarks keyMarks(keySpan);
            KeyMarks placeMarks(placeSpan);
            eachKey([&](const RecordKey& key) {
                keyMarks.mark(key.key);
                if (kind.placesFollow) placeMarks.mark(key.place);
            });
            const std::optional<KeyRuns> keyRange = keyMarks.runs(kMostKeyRuns);
            const std::optional<KeyRuns> placeRange = keyRange ? placeMarks.runs(kMostKeyRuns) : std::nullopt;
            if (keyRange && placeRange) {
                const std::optional<std::set<std::int64_t>> left = eraseRuns(tool, kind, *keyRange, *placeRange);
                return judge(left ? &*left : nullptr);
            }
        }
        const std::string rows = "from " + kind.table + " where " + kind.column +
                                 " in (select key from temp.kelvra_ticked)";
        bool done = tool.executionSQL("create temp table kelvra_ticked (key integer primary key)").first &&
                    (!kind.placesFollow ||
                     tool.executionSQL("create temp table kelvra_places (place integer primary key)").first);
        if (done) {
            // Each list goes in by one statement, as one bound JSON array: a statement run per key
            // cost more than the lookups the list is for.
            std::string keys;
            std::string places;
            const auto append = [](std::string& list, std::int64_t value) {
                char digits[24];
                list.push_back(list.empty() ? '[' : ',');
                list.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
            };
            eachKey([&](const RecordKey& key) {
                append(keys, key.key);
                if (kind.placesFollow) append(places, key.place);
            });
            keys.push_back(']');
            places.push_back(']');
            const auto addKeys =
                tool.prepare("insert or ignore into temp.kelvra_ticked select value from json_each(?1)");
            const auto addPlaces =
                kind.placesFollow
                    ? tool.prepare("insert or ignore into temp.kelvra_places select value from json_each(?1)")
                    : nullptr;
            done = addKeys && addKeys->run({keys}) &&
                   (!kind.placesFollow || (addPlaces && addPlaces->run({places})));
        }
        if (done) {
            const auto others = tool.prepare("select count(*) from " + kind.table + " where not exists " +
                                             "(select 1 from temp.kelvra_ticked where key = " + kind.table + "." +
                                             kind.column + ")");
            const std::optional<std::int64_t> untouched = others ? others->integer({}) : std::nullopt;
            done = untouched && (*untouched == 0 ? emptyTable(tool, kind.table)
                                                 : tool.executionSQL("delete " + rows).first);
        }
        if (done && kind.placesFollow) {
            const std::string going =
                std::string("id in (select place from temp.kelvra_places) and ") + kUnheldPage;
            const auto count = tool.prepare("select count(*) from moz_places where " + going);
            const std::optional<std::int64_t> pages = count ? count->integer({}) : std::nullopt;
            done = pages && (rebuildsPages(tool, *pages)
                                 ? rebuildPages(tool, going)
                                 : tool.executionSQL("delete from moz_places where " + going).first);
        }
        // What is left of the ticked rows fails its records.
        std::set<std::int64_t> left;
        done = done && tool.forEachRow("select " + kind.column + " " + rows, {}, [&](const SqliteTool::RowTexts& row) {
            if (const auto key = row.empty() || !row[0] ? std::nullopt : wholeNumber(std::string(*row[0])))
                left.insert(*key);
        });
        return judge(done ? &left : nullptr);
    });
}

// Removes the item a record names without following a link: a link goes, not its target.
bool removeItem(const std::string& path, bool regularFileOnly) {
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0) return false;
    if (regularFileOnly) return S_ISREG(status.st_mode) && ::unlink(path.c_str()) == 0;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

// The file kinds: each ticked record's item removed, or all of them failed while `heldBy` names
// the browser that has the profile open.
void removeFiles(Clean& clean, const FileInformationPtr& node, bool regularFileOnly, const std::string& heldBy) {
    bool nodeFailed = false;
    for (const FileInformationPtr& record : ticked(node)) {
        record->deleteStatus = kDeleteing;
        if (!heldBy.empty()) {
            clean.fail(record, heldBy + " is using the profile");
            nodeFailed = true;
        } else if (removeItem(record->url.path(), regularFileOnly)) {
            record->deleteStatus = kDeleteSuccess;
        } else {
            clean.fail(record, "The item cannot be removed");
            nodeFailed = true;
        }
    }
    node->deleteStatus = nodeFailed ? kDeleteError : kDeleteSuccess;
}

std::optional<RecordKey> numberValues(const FileInformationPtr& record) {
    const std::optional<std::int64_t> key = numberKey(record);
    if (!key) return std::nullopt;
    return RecordKey{*key, 0};
}

// A kind whose rows are found by one whole-number column: its store (relative to the profile), table
// and column.
struct IdKind {
    Kind kind;
    const char* store;
    const char* table;
    const char* column;
};

// The node erases of one clean call. The erases of one store run in node order on one thread and
// the stores run side by side: a browser's history and its cookies are separate files, and each erase
// spends its time on its own store's pages and writes. Every node gathers its own failures; they join
// the call's in node order, so the outcome is the one an erase after another gives.
class StoreLanes {
public:
    using Erase = std::function<void(Clean&)>;

    // An empty store: an erase of files, not of a database; those run on the calling thread.
    void add(const std::string& store, Erase erase) {
        lanes_[store].push_back(erases_.size());
        erases_.push_back(std::move(erase));
    }

    void finish(Clean& clean) {
        std::vector<Clean> outcomes(erases_.size());
        std::vector<std::exception_ptr> errors(lanes_.size());
        const auto runLane = [&](const std::vector<std::size_t>& lane, std::exception_ptr& error) {
            try {
                for (const std::size_t at : lane) erases_[at](outcomes[at]);
            } catch (...) {
                error = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(lanes_.size());  // a start can then only fail for want of a thread
        std::vector<std::pair<const std::vector<std::size_t>*, std::exception_ptr*>> here;
        bool storeHere = false;  // one store's lane runs on this thread: one thread fewer to start
        std::size_t place = 0;
        for (const auto& [store, lane] : lanes_) {
            std::exception_ptr& error = errors[place++];
            if (store.empty() || !storeHere) {
                storeHere = storeHere || !store.empty();
                here.emplace_back(&lane, &error);
                continue;
            }
            try {
                threads.emplace_back([&runLane, &lane, &error] { runLane(lane, error); });
            } catch (const std::system_error&) {
                here.emplace_back(&lane, &error);  // no thread to be had: run it here
            }
        }
        for (const auto& [lane, error] : here) runLane(*lane, *error);
        for (std::thread& thread : threads) thread.join();
        for (const std::exception_ptr& error : errors)
            if (error) std::rethrow_exception(error);
        for (Clean& outcome : outcomes) {
            clean.failed.insert(clean.failed.end(), std::make_move_iterator(outcome.failed.begin()),
                                std::make_move_iterator(outcome.failed.end()));
            if (outcome.result == Outcome::Fail) clean.result = Outcome::Fail;
        }
    }

private:
    std::map<std::string, std::vector<std::size_t>> lanes_;  // store -> its erases, in node order
    std::vector<Erase> erases_;                               // in node order
};

// Adds the node's erase when its kind is one of `kinds`; false when it is not.
bool addIdKind(StoreLanes& lanes, const FileInformationPtr& node, Kind kind, const std::string& profile,
               std::initializer_list<IdKind> kinds) {
    for (const IdKind& entry : kinds) {
        if (entry.kind != kind) continue;
        const std::string store = profile + entry.store;
        lanes.add(store, [node, store, table = std::string(entry.table), column = std::string(entry.column)](
                             Clean& clean) { eraseKeyedRows(clean, node, store, {table, column}, numberValues); });
        return true;
    }
    return false;
}

// Adds the erase of a kind whose records are files of their own: downloaded files (regular files
// only) and site storage (not while `holder` names the browser that has the profile open).
void addFileKind(StoreLanes& lanes, const FileInformationPtr& node, Kind kind, const std::string& holder) {
    if (kind == Kind::DownloadFile) {
        lanes.add("", [node](Clean& clean) { removeFiles(clean, node, true, ""); });
    } else if (kind == Kind::LocalStorage) {
        lanes.add("", [node, holder](Clean& clean) { removeFiles(clean, node, false, holder); });
    }
}

// Whether /proc/<pid>/exe of a live process is the browser.
bool isBrowserProcess(const std::string& pidText, const std::vector<std::string>& names) {
    const std::optional<std::int64_t> pid = wholeNumber(pidText);
    if (!pid || *pid <= 0) return false;
    std::error_code error;
    const std::filesystem::path exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", error);
    if (error) return false;
    const std::string name = exe.filename().string();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& browser) { return name.find(browser) != std::string::npos; });
}

std::string linkTarget(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return error ? std::string() : target.string();
}

std::string profileOf(const CategoryInformationPtr& category) {
    const auto* profile = std::any_cast<std::string>(&category->attachInfomation);
    return profile ? *profile : std::string();
}

}  // namespace

std::optional<PrivacyCleanService::PrivacyDeleteEnum> PrivacyCleanService::privacyDeleteEnumFromRawValue(
    std::int64_t rawValue) {
    if (rawValue != 0 && rawValue != 1) return std::nullopt;
    return static_cast<PrivacyDeleteEnum>(rawValue);
}

void PrivacyCleanService::setToolRunner(ToolRunner runner) {
    std::lock_guard lock(settings().mutex);
    settings().runner = std::move(runner);
}

void PrivacyCleanService::setBusyTimeout(std::chrono::milliseconds timeout) {
    settings().busyMilliseconds = static_cast<int>(timeout.count());
}

bool PrivacyCleanService::isFirefoxProfileInUse(const std::string& profilePath) {
    const std::string target = linkTarget(profilePath + "/lock");
    const std::size_t plus = target.rfind(":+");
    return plus != std::string::npos && isBrowserProcess(target.substr(plus + 2), {"firefox"});
}

bool PrivacyCleanService::isChromeProfileInUse(const std::string& chromeDataPath) {
    const std::string target = linkTarget(chromeDataPath + "/SingletonLock");
    const std::size_t dash = target.rfind('-');
    return dash != std::string::npos && isBrowserProcess(target.substr(dash + 1), {"chrome", "chromium"});
}

void PrivacyCleanService::sortCategory(const CategoryInformationPtr& category) {
    std::vector<FileInformationPtr>& nodes = category->childrens;
    for (const FileInformationPtr& node : nodes) {
        if (node->state.load() == 0) continue;
        std::erase_if(node->childrens, [](const FileInformationPtr& record) {
            return record->deleteStatus.load() == kDeleteSuccess;
        });
    }
    std::erase_if(nodes, [](const FileInformationPtr& node) { return node->removeCategory && node->childrens.empty(); });
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const FileInformationPtr& node = nodes[i];
        if (node->removeCategory) node->setFinderID(static_cast<std::int64_t>(i));
        node->state = 0;
        for (std::size_t j = 0; j < node->childrens.size(); ++j) {
            const FileInformationPtr& record = node->childrens[j];
            record->state.store(0, std::memory_order_release);
            record->parentFinderID = node->finderID();
            record->setFinderID(static_cast<std::int64_t>(j));
        }
    }
}

// ---- Safari

PrivacyCleanService::CleanResult PrivacyCleanService::cleanSafari(const CategoryInformationPtr& category) {
    Clean clean;
    const std::string folder = PrivacyScanService::safariFolder();
    for (const FileInformationPtr& node : category->childrens) {
        const std::optional<Kind> kind = kindOf(node);
        if (!kind) continue;
        node->deleteStatus = kDeleteing;
        switch (*kind) {
            case Kind::Visit:
                eraseKeyedRows(clean, node, folder + "/History.db", {"history_visits", "id"}, numberValues);
                break;
            case Kind::Download: {
                const std::string store = folder + "/Downloads.plist";
                bool nodeFailed = false;
                for (const FileInformationPtr& record : ticked(node)) {
                    record->deleteStatus = kDeleteing;
                    const auto* key = std::any_cast<std::string>(&record->attachInformation);
                    std::optional<PropertyList> list;
                    if (PrivacyTree::isRegularFile(store)) list = PropertyList::readFile(store);
                    PropertyList::Dictionary* top = list ? list->dictionary() : nullptr;
                    auto history = top ? top->find("DownloadHistory") : PropertyList::Dictionary::iterator();
                    if (key == nullptr || key->empty() || top == nullptr || history == top->end() ||
                        history->second.array() == nullptr) {
                        clean.fail(record, "The download list cannot be read");
                        nodeFailed = true;
                        continue;
                    }
                    // The identifier must match whole: a part of it would name other downloads.
                    std::erase_if(*history->second.array(), [&](const PropertyList& entry) {
                        const PropertyList* identifier = entry.get("DownloadEntryIdentifier");
                        return identifier != nullptr && identifier->string() && *identifier->string() == *key;
                    });
                    if (list->writeFile(store, PropertyList::Format::Binary)) {
                        record->deleteStatus = kDeleteSuccess;
                    } else {
                        clean.fail(record, "The download list cannot be written");
                        nodeFailed = true;
                    }
                }
                node->deleteStatus = nodeFailed ? kDeleteError : kDeleteSuccess;
                break;
            }
            case Kind::LastTab:
            case Kind::AutoValue:
            case Kind::LocalStorage:
            case Kind::Cookies: removeFiles(clean, node, false, ""); break;
            default: break;
        }
    }
    return clean.finish(category);
}

// ---- Chrome

PrivacyCleanService::CleanResult PrivacyCleanService::cleanChrome(const CategoryInformationPtr& category) {
    const std::string profile = profileOf(category);
    if (profile.empty()) return {PrivacyDeleteEnum::Success, {}};
    Clean clean;
    const std::string holder =
        isChromeProfileInUse(std::filesystem::path(profile).parent_path().string()) ? "Chrome" : "";
    StoreLanes lanes;
    for (const FileInformationPtr& node : category->childrens) {
        const std::optional<Kind> kind = kindOf(node);
        if (!kind) continue;
        node->deleteStatus = kDeleteing;
        if (addIdKind(lanes, node, *kind, profile,
                      {{Kind::Visit, "/History", "visits", "id"},
                       {Kind::Download, "/History", "downloads", "id"},
                       {Kind::Search, "/History", "keyword_search_terms", "url_id"}})) {
            continue;
        }
        switch (*kind) {
            case Kind::Cookies: {
                const std::string store = PrivacyScanService::chromeCookiesPath(profile);
                lanes.add(store, [node, store](Clean& clean) {
                    eraseKeyedRows(clean, node, store, {"cookies", "creation_utc"}, numberValues);
                });
                break;
            }
            case Kind::LoginHistory: {
                const std::string store = profile + "/Login Data";
                lanes.add(store, [node, store](Clean& clean) {
                    const std::string where =
                        " from logins where origin_url = ? and signon_realm = ? and username_value = ?";
                    eraseRows(clean, node, store, {"delete" + where, "select count(*)" + where},
                              [](const FileInformationPtr& record) -> std::optional<std::vector<SqliteValue>> {
                                  const auto* key =
                                      std::any_cast<PrivacyScanService::LoginKey>(&record->attachInformation);
                                  if (key == nullptr) return std::nullopt;
                                  return std::vector<SqliteValue>{key->origin_url, key->signon_realm,
                                                                  key->username_value};
                              });
                });
                break;
            }
            case Kind::AutoValue: {
                const std::string store = profile + "/Web Data";
                lanes.add(store, [node, store](Clean& clean) {
                    const std::string where = " from autofill where name = ? and value = ?";
                    eraseRows(clean, node, store, {"delete" + where, "select count(*)" + where},
                              [](const FileInformationPtr& record) -> std::optional<std::vector<SqliteValue>> {
                                  const auto* key =
                                      std::any_cast<PrivacyScanService::FormValueKey>(&record->attachInformation);
                                  if (key == nullptr) return std::nullopt;
                                  return std::vector<SqliteValue>{key->name, key->value};
                              });
                });
                break;
            }
            default: addFileKind(lanes, node, *kind, holder); break;
        }
    }
    lanes.finish(clean);
    return clean.finish(category);
}

// ---- Firefox

namespace {

// Rewrites logins.json without the ticked logins. Entries that are not logins are kept as they are;
// the file is written only when it changed, and never while Firefox holds the profile.
void eraseLogins(Clean& clean, const FileInformationPtr& node, const std::string& path, const std::string& holder) {
    std::vector<FileInformationPtr> records = ticked(node);
    bool nodeFailed = false;
    const auto failAll = [&](const std::vector<FileInformationPtr>& list, const std::string& description) {
        for (const FileInformationPtr& record : list) clean.fail(record, description);
        nodeFailed = nodeFailed || !list.empty();
    };
    std::string bytes;
    nlohmann::ordered_json document;
    if (records.empty()) {
    } else if (!holder.empty()) {
        failAll(records, holder + " is using the profile");
    } else if (!platform::foundation::readWholeFile(path, bytes) ||
               (document = nlohmann::ordered_json::parse(bytes, nullptr, false)).is_discarded() ||
               !document.is_object() || !document.contains("logins") || !document["logins"].is_array()) {
        failAll(records, "The logins cannot be read");
    } else {
        nlohmann::ordered_json& logins = document["logins"];
        std::vector<FileInformationPtr> matched;
        for (const FileInformationPtr& record : records) {
            record->deleteStatus = kDeleteing;
            const std::optional<std::int64_t> key = numberKey(record);
            if (!key) {
                clean.fail(record, "The record has no usable key");
                nodeFailed = true;
                continue;
            }
            const std::size_t before = logins.size();
            auto isTheLogin = [&](const nlohmann::ordered_json& entry) {
                if (!entry.is_object()) return false;
                auto id = entry.find("id");
                return id != entry.end() && id->is_number_integer() && id->get<std::int64_t>() == *key;
            };
            logins.erase(std::remove_if(logins.begin(), logins.end(), isTheLogin), logins.end());
            if (logins.size() != before) matched.push_back(record);
        }
        if (!matched.empty()) {
            std::string text;
            bool written = false;
            try {
                text = document.dump();
                written = platform::foundation::writeFileAtomically(path, text);
            } catch (const nlohmann::json::exception&) {
                written = false;
            }
            if (written) {
                for (const FileInformationPtr& record : matched) record->deleteStatus = kDeleteSuccess;
            } else {
                failAll(matched, "The logins cannot be written");
            }
        }
    }
    node->deleteStatus = nodeFailed ? kDeleteError : kDeleteSuccess;
}

}  // namespace

PrivacyCleanService::CleanResult PrivacyCleanService::cleanFirefox(const CategoryInformationPtr& category) {
    const std::string profile = profileOf(category);
    if (profile.empty()) return {PrivacyDeleteEnum::Success, {}};
    Clean clean;
    const std::string places = profile + "/places.sqlite";
    const std::string holder = isFirefoxProfileInUse(profile) ? "Firefox" : "";
    StoreLanes lanes;
    for (const FileInformationPtr& node : category->childrens) {
        const std::optional<Kind> kind = kindOf(node);
        if (!kind) continue;
        node->deleteStatus = kDeleteing;
        if (addIdKind(lanes, node, *kind, profile,
                      {{Kind::Download, "/places.sqlite", "moz_annos", "id"},
                       {Kind::Search, "/places.sqlite", "moz_keywords", "id"},
                       {Kind::Cookies, "/cookies.sqlite", "moz_cookies", "id"},
                       {Kind::AutoValue, "/formhistory.sqlite", "moz_formhistory", "id"}})) {
            continue;
        }
        switch (*kind) {
            case Kind::Visit:
                // The visit goes; its page only with its last visit, and never while a bookmark or a
                // keyword still points at it.
                lanes.add(places, [node, places](Clean& clean) {
                    eraseKeyedRows(clean, node, places, {"moz_historyvisits", "id", true},
                                   [](const FileInformationPtr& record) -> std::optional<RecordKey> {
                                       const auto* key =
                                           std::any_cast<PrivacyScanService::VisitKey>(&record->attachInformation);
                                       if (key == nullptr) return std::nullopt;
                                       return RecordKey{key->visitID, key->placeID};
                                   });
                });
                break;
            case Kind::LoginHistory:
                lanes.add("", [node, path = profile + "/logins.json", holder](Clean& clean) {
                    eraseLogins(clean, node, path, holder);
                });
                break;
            default: addFileKind(lanes, node, *kind, holder); break;
        }
    }
    lanes.finish(clean);
    return clean.finish(category);
}

// ---- Recent items

namespace {

// Drops from a shared-file list the items whose "uuid" is `uuid`, editing the archive in place:
// only the root's item links change, every other object stays. False when the file is no such list.
bool dropListItems(KeyedArchive& archive, const std::string& uuid) {
    const std::optional<std::uint64_t> rootIndex = archive.rootIndex();
    PropertyList::Array& objects = archive.objects();
    if (!rootIndex || *rootIndex >= objects.size()) return false;
    const std::optional<std::uint64_t> itemsIndex = archive.linkForKey(objects[*rootIndex], "items");
    if (!itemsIndex || *itemsIndex >= objects.size()) return false;
    PropertyList::Dictionary* itemsObject = objects[*itemsIndex].dictionary();
    if (itemsObject == nullptr) return false;
    auto links = itemsObject->find("NS.objects");
    if (links == itemsObject->end() || links->second.array() == nullptr) return false;
    // Decided on a copy first: the decoder reads the objects the erase is about to change.
    std::vector<bool> drop;
    for (const PropertyList& link : *links->second.array()) {
        const std::optional<PropertyList> item = archive.decode(link);
        const PropertyList* value = item ? item->get("uuid") : nullptr;
        drop.push_back(value != nullptr && value->string() && *value->string() == uuid);
    }
    PropertyList::Array kept;
    for (std::size_t i = 0; i < drop.size(); ++i)
        if (!drop[i]) kept.push_back((*links->second.array())[i]);
    links->second = PropertyList(std::move(kept));
    return true;
}

}  // namespace

PrivacyCleanService::CleanResult PrivacyCleanService::cleanRecentItem(const CategoryInformationPtr& recentItemCategory) {
    Clean clean;
    bool restartFinder = false;
    bool restartLists = false;
    const std::string finderPath = PrivacyScanService::finderPreferencesPath();
    for (const FileInformationPtr& group : recentItemCategory->childrens) {
        if (group->url.path() == finderPath) {
            if (group->state.load() == 0) continue;
            group->deleteStatus = kDeleteing;
            std::optional<PropertyList> preferences;
            if (PrivacyTree::isRegularFile(finderPath)) preferences = PropertyList::readFile(finderPath);
            PropertyList::Dictionary* top = preferences ? preferences->dictionary() : nullptr;
            auto folders = top ? top->find("FXRecentFolders") : PropertyList::Dictionary::iterator();
            if (top == nullptr || folders == top->end() || folders->second.array() == nullptr) {
                for (const FileInformationPtr& record : ticked(group)) clean.fail(record, "The list cannot be read");
                continue;
            }
            PropertyList::Array& entries = *folders->second.array();
            std::map<std::int64_t, FileInformationPtr> positions;
            for (const FileInformationPtr& record : ticked(group)) {
                record->deleteStatus = kDeleteing;
                const auto* position = std::any_cast<std::int64_t>(&record->attachInformation);
                if (position == nullptr) continue;
                // Only the entry the record was made from: a list changed since the scan would
                // otherwise lose another folder.
                const bool same = *position >= 0 && static_cast<std::size_t>(*position) < entries.size() &&
                                  [&] {
                                      const PropertyList& entry = entries[static_cast<std::size_t>(*position)];
                                      const PropertyList* name = entry.get("name");
                                      return entry.isDictionary() &&
                                             (name && name->string() ? *name->string() : std::string()) ==
                                                 record->title;
                                  }();
                if (same) {
                    positions[*position] = record;
                } else {
                    clean.fail(record, "The recent folder has moved");
                }
            }
            for (auto it = positions.rbegin(); it != positions.rend(); ++it)
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(it->first));
            if (preferences->writeFile(finderPath, PropertyList::Format::Binary)) {
                for (const auto& [position, record] : positions) record->deleteStatus = kDeleteSuccess;
                group->deleteStatus = kDeleteSuccess;
                restartFinder = true;
            } else {
                group->deleteStatus = kDeleteError;
                group->deleteErrorDesc = "Write File Error!";
                clean.failed.push_back(group);
                clean.result = Outcome::Fail;
                // Nothing was erased: the records say so too.
                for (const auto& [position, record] : positions) clean.fail(record, "Write File Error!");
            }
            continue;
        }
        for (const FileInformationPtr& record : ticked(group)) {
            const auto* uuid = std::any_cast<std::string>(&record->attachInformation);
            const std::string path = record->url.path();
            std::string bytes;
            std::optional<KeyedArchive> archive;
            if (platform::foundation::readWholeFile(path, bytes)) archive = KeyedArchive::parse(bytes);
            const std::optional<PropertyList> root = archive ? archive->decodeRoot() : std::nullopt;
            if (!root || !root->isDictionary() || root->get("items") == nullptr || !root->get("items")->isArray()) {
                clean.fail(record, "The list cannot be read");
                continue;
            }
            if (uuid == nullptr) {
                clean.fail(record, "The item has no identifier");
                continue;
            }
            const std::optional<std::string> written =
                dropListItems(*archive, *uuid) ? archive->archive().serialize(PropertyList::Format::Binary)
                                               : std::nullopt;
            if (written && platform::foundation::writeFileAtomically(path, *written)) {
                record->deleteStatus = kDeleteSuccess;
                restartLists = true;
            } else {
                clean.fail(record, "The list cannot be written");
            }
        }
    }
    if (restartFinder) runTool("/usr/bin/killall", {"Finder"});
    if (restartLists) runTool("/usr/bin/killall", {"sharedfilelistd"});
    return clean.finish(recentItemCategory);
}

// ---- Application permissions

PrivacyCleanService::CleanResult PrivacyCleanService::cleanApplicationPermission(
    const CategoryInformationPtr& applicationCategory) {
    Clean clean;
    for (const FileInformationPtr& group : applicationCategory->childrens) {
        if (group->url.isEmpty() || !PrivacyTree::isFolder(group->url.path())) continue;
        const std::string identifier = platform::foundation::Bundle(group->url.path()).bundleIdentifier();
        if (identifier.empty()) continue;
        for (const FileInformationPtr& record : ticked(group)) {
            record->deleteStatus = kDeleteing;
            const auto* permission = std::any_cast<PrivacyScanService::AppPermissionsName>(&record->attachInformation);
            if (permission == nullptr) continue;
            const std::string service = PrivacyScanService::getCateogoryName(*permission);
            if (service.empty()) continue;
            const ProcessResult reset = runTool("/usr/bin/tccutil", {"reset", service, identifier});
            std::string output = reset.standardOutput;
            std::transform(output.begin(), output.end(), output.begin(), [](unsigned char c) {
                return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            });
            // Output alone proves nothing: "unsuccessful" holds "success".
            if (reset.succeeded() && (output.find("true") != std::string::npos ||
                                      output.find("success") != std::string::npos)) {
                record->deleteStatus = kDeleteSuccess;
            } else {
                clean.fail(record);
            }
        }
    }
    return clean.finish(applicationCategory);
}

}  // namespace kelvra
