/*
 * Builds the privacy scan's tree for Safari, Chrome, Firefox, recent items and application
 * permissions: it reads the stores where traces live (SQLite stores opened read-only, property
 * lists, keyed archives, JSON, folders) and turns each into a category of kind nodes holding trace
 * records. scanPrivacy starts one run, makes the source categories and launches the five source
 * scans at once on the global queue; each calls its Finish once, and PrivacyRun counts those calls
 * on the caller's serial queue, attaching the categories and calling done after the fifth if the
 * run still owns the feature. Safari and permissions fan work out and gather it through countOn on
 * a serial queue of their own. The largest visit kinds are read by PartedKindRead in key ranges on
 * threads of their own while the other kinds are read.
 */
#include "engine/privacy/PrivacyScanService.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/core/SqliteTool.h"
#include "engine/core/StringExtension.h"
#include "engine/privacy/BookmarkData.h"
#include "engine/privacy/KeyedArchive.h"
#include "engine/privacy/PrivacyTree.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/PropertyList.h"
#include "threading/SerialGCDService.h"

#include <nlohmann/json.hpp>

namespace kelvra {

using platform::foundation::KnownLocations;
using platform::foundation::PropertyList;
using platform::foundation::URL;
using Kind = PrivacyScanService::BrowserOperationStatus;
using threadloom::SerialGCDService;

namespace {

// Stored as each record's kind; kind nodes and records carry one of these two plain integers
// rather than the enum.
constexpr std::int64_t kPrivacyKind = static_cast<std::int64_t>(FilesKind::Privacy);
constexpr std::int64_t kFileKind = static_cast<std::int64_t>(FilesKind::File);

// The position of each name is its AppPermissionsName value: appPermissionsNameFromRawValue casts
// the index found to the enum and rawValue indexes back, so reordering or inserting a name shifts
// every value after it.
constexpr std::array<const char*, 40> kPermissionNames = {
    "kTCCServiceAll",
    "kTCCServiceAddressBook",
    "kTCCServiceContactsLimited",
    "kTCCServiceContactsFull",
    "kTCCServiceCalendar",
    "kTCCServiceReminders",
    "kTCCServiceTwitter",
    "kTCCServiceFacebook",
    "kTCCServiceSinaWeibo",
    "kTCCServiceLiverpool",
    "kTCCServiceUbiquity",
    "kTCCServiceTencentWeibo",
    "kTCCServiceShareKit",
    "kTCCServicePhotos",
    "kTCCServicePhotosAdd",
    "kTCCServiceMicrophone",
    "kTCCServiceCamera",
    "kTCCServiceWillow",
    "kTCCServiceMediaLibrary",
    "kTCCServiceSiri",
    "kTCCServiceMotion",
    "kTCCServiceSpeechRecognition",
    "kTCCServiceAppleEvents",
    "kTCCServiceLinkedIn",
    "kTCCServiceAccessibility",
    "kTCCServicePostEvent",
    "kTCCServiceListenEvent",
    "kTCCServiceLocation",
    "kTCCServiceSystemPolicyAllFiles",
    "kTCCServiceSystemPolicySysAdminFiles",
    "kTCCServiceSystemPolicyDeveloperFiles",
    "kTCCServiceSystemPolicyRemovableVolumes",
    "kTCCServiceSystemPolicyNetworkVolumes",
    "kTCCServiceSystemPolicyDesktopFolder",
    "kTCCServiceSystemPolicyDownloadsFolder",
    "kTCCServiceSystemPolicyDocumentsFolder",
    "kTCCServiceScreenCapture",
    "kTCCServiceDeveloperTool",
    "kTCCServiceFileProviderPresence",
    "kTCCServiceFileProviderDomain",
};

// Seconds from 1601-01-01 and from 1970-01-01 to 2001-01-01.
constexpr double kSecondsFrom1601To1970 = 11644473600.0;
// Safari stores times as seconds from 2001-01-01; safariDate adds this to reach Unix seconds, so a
// stored 0 becomes 978307200.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// The version setSystemVersionForTesting stores; nothing else writes it, so without that call the
// permission job sees no version and always runs its scan.
struct InjectedVersion {
    std::mutex mutex;
    std::optional<PrivacyScanService::SystemVersion> version;  // guarded by mutex
};

// A function-local static, built on first use, so the mutex exists before any thread reads the
// version.
InjectedVersion& injectedVersion() {
    static InjectedVersion injected;
    return injected;
}

// Gives the empty string both for a column past the row's end and for a NULL value, so callers
// cannot tell those from an empty text.
std::string text(const SqliteTool::RowTexts& row, std::size_t column) {
    return column < row.size() && row[column] ? std::string(*row[column]) : std::string();
}

// A time column: "1" stands in for a missing value.
std::string_view timeText(const SqliteTool::RowTexts& row, std::size_t column) {
    // With "1" Safari's date becomes 2001-01-01 plus one second and Chrome's and Firefox's
    // microsecond dates a time near their epochs, instead of a failure.
    return column < row.size() && row[column] ? *row[column] : std::string_view("1");
}

// A page address as the screens show it; the empty URL when it does not parse.
URL pageURL(const std::string& address) { return URL::parse(address).value_or(SuperScanService::defaultURL()); }

// An empty path would otherwise make a file URL of nothing; records whose store gave no path get
// the default URL the screens use.
URL fileURLOrEmpty(const std::string& path) {
    return path.empty() ? SuperScanService::defaultURL() : URL::fileURL(path, false);
}

// Reads one fixed statement from a store opened read-only. On any failure (missing store, no such
// table, a store a running browser holds locked) nothing is made: partial rows are dropped.
bool readRows(const std::string& store, const std::string& statement,
              const std::function<void(const SqliteTool::RowTexts&)>& row,
              const std::vector<SqliteValue>& parameters = {}) {
    // A missing store or a folder at that path counts as a failed read, so callers drop their
    // records the same way as for a store that cannot be opened.
    if (!PrivacyTree::isRegularFile(store)) return false;
    SqliteTool tool;
    if (!tool.openDB(store, SqliteTool::OpenMode::readOnly)) return false;
    // The store's pages are read where the system keeps them rather than copied into a page cache
    // of the connection's own: a large history read page by page took megabytes of fresh memory
    // per connection and a copy of every page. SQLite maps no more than the file holds.
    tool.executionSQL("PRAGMA mmap_size = 1073741824");
    // Passes forEachRow's own result through, so a statement that fails part way reports false
    // even after some rows reached the callback.
    const bool read = tool.forEachRow(statement, parameters, row);
    // Closed on every path after opening, success or not, so a failed read leaves no connection on
    // the store.
    tool.closeDB(store);
    return read;
}

// A text that is a whole decimal number and nothing else.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // from_chars takes no leading blank or plus sign: " 12" and "+12" give none, "12" gives 12 and
    // "12a" none because the end check sees unread text.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty check comes along with the error check, so an empty text is never taken for 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The key of a row named by an integer column: the number itself when the text is one (it then fits
// inside the record's key, with no allocation of its own), else the text as read; none for NULL.
std::any rowKey(const SqliteTool::RowTexts& row, std::size_t column) {
    // A missing column and a NULL both give an empty std::any, which a record takes as having no
    // key.
    if (column >= row.size() || !row[column]) return std::any();
    // "42" becomes the integer 42 and "4x2" stays the text "4x2", so a key compares as a number
    // only when the whole column parsed.
    if (const std::optional<std::int64_t> number = wholeNumber(*row[column])) return *number;
    return std::string(*row[column]);
}

using MakeRecords = std::function<void(const SqliteTool::RowTexts&, std::vector<FileInformationPtr>&)>;

// Reads a database kind into `node`: the records `make` builds from each row, none on failure.
void readKind(const CategoryInformationPtr& category, const FileInformationPtr& node, const std::string& store,
              const std::string& statement, const MakeRecords& make) {
    // Records are gathered in a local vector, not in the node, so a read that fails mid-way leaves
    // no partial rows behind.
    std::vector<FileInformationPtr> records;
    // On failure the rows already built are thrown away: a kind is either read whole or empty.
    if (!readRows(store, statement, [&](const SqliteTool::RowTexts& row) { make(row, records); })) records.clear();
    // The node is appended even when empty, so every kind has its place in the category and the
    // numbering from nextID stays in step.
    node->childrens = std::move(records);
    category->childrens.push_back(node);
}

// Room reserved for the records of one large kind at most: a guess from sparse keys then costs
// address space only, never touched memory.
constexpr std::int64_t kLargestReservation = std::int64_t{1} << 21;

// Parts a large kind is read in at once, each on its own connection and thread.
constexpr std::uint64_t kChromeReadParts = 3;
// Firefox is read in one part more than Chrome; either count is capped by the number of keys in
// the span.
constexpr std::uint64_t kFirefoxReadParts = 4;

// Reads a large database kind into `node` as parts of its key range at once, each on its own
// connection and thread, while the caller reads the store's other kinds; finish() joins the parts in
// key order: the same records in the same order as one read ordered by the key, in a fraction of
// the time. `ranged` selects the keys from ?1 to ?2 and orders by the key first; `bounds` gives the
// smallest and largest key and a guess of the row count in one row. A failure of any part drops
// every record, as one read does. `make` leaves the records' links to the category and the node
// empty; finish() sets them. The node takes its place in the category at once.
class PartedKindRead {
public:
    // The node goes into the category before any reading, so the next nextID call already counts
    // it while the parts still run.
    PartedKindRead(const CategoryInformationPtr& category, const FileInformationPtr& node,
                   const std::string& store, const std::string& bounds, const std::string& ranged,
                   MakeRecords make, std::uint64_t readParts)
        : category_(category), node_(node), store_(store), ranged_(ranged), make_(std::move(make)) {
        category->childrens.push_back(node);
        // The first part starts at the lowest 64-bit key, not at the smallest found, so any row
        // below the bounds read is still read.
        constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
        std::optional<std::int64_t> smallest;
        std::optional<std::int64_t> largest;
        std::optional<std::int64_t> rows;
        // When the bounds statement fails or gives NULLs the optionals stay empty and the whole
        // range becomes one part.
        readRows(store, bounds, [&](const SqliteTool::RowTexts& row) {
            // Rows shorter than three columns or without both bounds are ignored, leaving a single
            // part over every key.
            if (row.size() < 3 || !row[0] || !row[1]) return;
            smallest = wholeNumber(*row[0]);
            largest = wholeNumber(*row[1]);
            if (row[2]) rows = wholeNumber(*row[2]);
        });
        // Part i reads the keys from starts_[i] to starts_[i + 1] - 1, the last one up to the largest.
        starts_.push_back(lowest);
        // With equal bounds or a single key no split is made; parts then stays 1 and one thread
        // reads everything.
        if (smallest && largest && *smallest < *largest) {
            // In unsigned arithmetic: the span of any two 64-bit keys fits.
            const std::uint64_t span =
                static_cast<std::uint64_t>(*largest) - static_cast<std::uint64_t>(*smallest);
            // No more parts than keys: a span of 1 (keys 5 and 6) gives at most 2 parts, so no
            // part gets an empty range by construction.
            const std::uint64_t parts = std::min<std::uint64_t>(readParts, span + 1);
            // Part boundaries spread the span evenly without overflow: smallest 10, largest 20, 3
            // parts gives span 10 and starts 14 and 17, so the parts read up to 13, 14 to 16, and
            // 17 up to the largest key.
            for (std::uint64_t i = 1; i < parts; ++i)
                starts_.push_back(static_cast<std::int64_t>(static_cast<std::uint64_t>(*smallest) +
                                                            span / parts * i + span % parts * i / parts + 1));
        }
        const std::size_t parts = starts_.size();
        // A negative or missing count reserves nothing, and a huge guess is capped at
        // kLargestReservation.
        const std::int64_t guess = std::clamp<std::int64_t>(rows.value_or(0), 0, kLargestReservation);
        records_.resize(parts);
        // Every part starts as kReading; finish() waits until each has moved to kRead or kFailed.
        read_.assign(parts, kReading);
        // The first part keeps them all in the end: room for every row; the others, their share.
        records_[0].reserve(static_cast<std::size_t>(guess));
        // Later parts reserve an equal share of the guess, since their records move into the first
        // part's vector at the end.
        for (std::size_t i = 1; i < parts; ++i) records_[i].reserve(static_cast<std::size_t>(guess) / parts);
        // Room first: a start can then only fail for want of a thread, never leave started ones
        // unjoined.
        threads_.reserve(parts);
        for (std::size_t i = 0; i < parts; ++i) {
            try {
                // Each thread reads its own records_[i] and writes only its own read_ slot under
                // the mutex, so parts never touch each other's records.
                threads_.emplace_back([this, i] { readPart(i); });
            } catch (const std::system_error&) {
                // Read inline on the constructing thread, which then holds the constructor until
                // that part ends; its state still goes through readPart, so finish() sees it like
                // any other.
                readPart(i);  // no thread to be had: read here
            }
        }
    }
    PartedKindRead(const PartedKindRead&) = delete;
    PartedKindRead& operator=(const PartedKindRead&) = delete;
    // Joins every thread so none outlives the vectors and lambda it reads, even when finish() was
    // never reached.
    ~PartedKindRead() { join(); }

    // Must be called before the node is used: the constructor only places an empty node in the
    // category, and only this sets its children.
    void finish() {
        // Each part is linked as soon as it is read, while the others still read, and joins the
        // first one in key order as soon as those before it have.
        const std::size_t parts = records_.size();
        // Part 0's vector is the result: its records are already numbered from 0 by make, and
        // later parts are appended behind it.
        std::vector<FileInformationPtr>& all = records_[0];
        std::vector<char> linked(parts, 0);
        // Counts parts that reached `all` in key order; a part read early waits, linked but not
        // joined, until every part before it is joined.
        std::size_t joined = 0;  // parts in `all`
        // One pass per part: each wait picks one newly ended part, so the loop ends after every
        // part has been linked once.
        for (std::size_t left = parts; left > 0; --left) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                // The predicate leaves i at the first ended part not yet linked; the wait then
                // returns with that index.
                ended_.wait(lock, [&] {
                    for (i = 0; i < parts; ++i)
                        if (read_[i] != kReading && !linked[i]) return true;
                    return false;
                });
            }
            // The links to the category and the node are set here, on one thread: every link made
            // is a count in the category's or the node's shared block, which readers making records
            // at once passed back and forth between them for each record.
            if (read_[i] == kRead) {
                for (const FileInformationPtr& record : records_[i]) {
                    record->parentCategoryInfo = category_;
                    record->parentFileInfo = node_;
                }
            }
            linked[i] = 1;
            // Joins every run of linked parts that directly follows those already joined: with
            // parts 0 and 2 linked but not 1, only part 0 counts until part 1 ends.
            for (; joined < parts && linked[joined]; ++joined) {
                // Part 0 is already `all`; moving it into itself is skipped.
                if (joined == 0) continue;
                // Each part was numbered from 0.
                for (FileInformationPtr& record : records_[joined]) {
                    // Renumbers from the current length of `all`: two records of part 1 after 100
                    // in part 0 become 100 and 101.
                    record->setFinderID(static_cast<std::int64_t>(all.size()));
                    all.push_back(std::move(record));
                }
                // The moved-from pointers are dropped so the part's vector holds nothing after its
                // records moved.
                records_[joined].clear();
            }
        }
        // Every part has ended by now, so the join only collects finished threads.
        join();
        // Any failed part empties the whole kind, matching readKind's all-or-nothing rule.
        if (std::any_of(read_.begin(), read_.end(), [](char state) { return state != kRead; })) all.clear();
        node_->childrens = std::move(all);
    }

private:
    static constexpr char kReading = 0;
    static constexpr char kRead = 1;
    static constexpr char kFailed = 2;

    // Reads the keys from its own start to one less than the next part's start; the last part
    // reads up to the highest 64-bit key.
    void readPart(std::size_t i) {
        constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
        const bool read =
            readRows(store_, ranged_, [&](const SqliteTool::RowTexts& row) { make_(row, records_[i]); },
                     {starts_[i], i + 1 < starts_.size() ? starts_[i + 1] - 1 : highest});
        {
            std::lock_guard lock(mutex_);
            // Written under the mutex so finish()'s wait sees the new state together with the
            // records this thread built.
            read_[i] = read ? kRead : kFailed;
        }
        // One waiter only: finish() is the only thread that waits on this variable.
        ended_.notify_one();
    }
    void join() {
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
    }

    CategoryInformationPtr category_;
    FileInformationPtr node_;
    std::string store_;
    std::string ranged_;
    MakeRecords make_;
    // starts_[0] is always the lowest key; one entry per part, in increasing order.
    std::vector<std::int64_t> starts_;
    // One vector per part, each filled by its own thread; after finish() only the first one holds
    // records.
    std::vector<std::vector<FileInformationPtr>> records_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::vector<char> read_;  // per part: kReading, then kRead or kFailed; guarded by mutex_
    std::vector<std::thread> threads_;
};

// The column names of a table; empty when the store cannot be read.
std::set<std::string> tableColumns(const std::string& store, const std::string& table) {
    // A set, so columns are looked up by name; a missing table or store gives an empty set.
    std::set<std::string> columns;
    readRows(store, "select name from pragma_table_info('" + table + "')",
             [&](const SqliteTool::RowTexts& row) { columns.insert(text(row, 0)); });
    return columns;
}

// Counts one finished step on `dispatch`: the bounded guarded run, and when its attempts run out
// the step still runs on the queue, so a count is never lost and never made twice.
void countOn(const std::shared_ptr<SerialGCDService>& dispatch, std::function<void()> step) {
    // Held in a shared_ptr so the guarded run and the result callback can both reach the one step.
    auto shared = std::make_shared<std::function<void()>>(std::move(step));
    dispatch->globalWaitLockSafetyRunRetrying(
        [shared] { (*shared)(); },
        [shared](SerialGCDService::THREADRUNERROR result) {
            // Runs the step itself when the guarded run gave up, so each count happens exactly
            // once, whichever path takes it.
            if (result != SerialGCDService::THREADRUNERROR::SUCCESS) (*shared)();
        },
        threadloom::RetryPolicy{100, std::chrono::milliseconds(0)});
}

// Only ASCII letters are lowered; other bytes pass unchanged, so multi-byte UTF-8 text stays
// intact.
std::string lowercased(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return value;
}

}  // namespace

// ---- Enumerations and tables

std::optional<PrivacyScanService::AppPermissionsName> PrivacyScanService::appPermissionsNameFromRawValue(
    const std::string& rawValue) {
    // A linear search over the names; a name not in the table gives no value, which the permission
    // scan skips.
    for (std::size_t i = 0; i < kPermissionNames.size(); ++i) {
        if (rawValue == kPermissionNames[i]) return static_cast<AppPermissionsName>(i);
    }
    return std::nullopt;
}

// An index past the table, from a cast of a value outside the enum, gives the empty string rather
// than reading past the array.
std::string PrivacyScanService::rawValue(AppPermissionsName name) {
    const auto index = static_cast<std::size_t>(name);
    return index < kPermissionNames.size() ? kPermissionNames[index] : std::string();
}

// Only the listed permissions get a category name; every other one gives the empty string, which
// scanApplicationPermission treats as a permission to leave out.
std::string PrivacyScanService::getCateogoryName(AppPermissionsName name) {
    switch (name) {
        case AppPermissionsName::kTCCServiceAddressBook:
        case AppPermissionsName::kTCCServiceCalendar:
        case AppPermissionsName::kTCCServiceReminders:
        case AppPermissionsName::kTCCServicePhotos:
        case AppPermissionsName::kTCCServiceMicrophone:
        case AppPermissionsName::kTCCServiceCamera:
        case AppPermissionsName::kTCCServiceAppleEvents:
        case AppPermissionsName::kTCCServiceAccessibility:
        case AppPermissionsName::kTCCServiceSystemPolicyAllFiles:
        case AppPermissionsName::kTCCServiceSystemPolicySysAdminFiles:
        case AppPermissionsName::kTCCServiceSystemPolicyDeveloperFiles:
        case AppPermissionsName::kTCCServiceSystemPolicyRemovableVolumes:
        case AppPermissionsName::kTCCServiceSystemPolicyNetworkVolumes:
        case AppPermissionsName::kTCCServiceSystemPolicyDesktopFolder:
        case AppPermissionsName::kTCCServiceSystemPolicyDownloadsFolder:
        case AppPermissionsName::kTCCServiceSystemPolicyDocumentsFolder:
        case AppPermissionsName::kTCCServiceScreenCapture: {
            std::string name_ = rawValue(name);
            const std::string prefix = "kTCCService";
            // Strips every "kTCCService" from the name: "kTCCServiceCamera" becomes "Camera" and
            // "kTCCServiceSystemPolicyAllFiles" becomes "SystemPolicyAllFiles".
            for (std::size_t at = name_.find(prefix); at != std::string::npos; at = name_.find(prefix, at))
                name_.erase(at, prefix.size());
            return name_;
        }
        default: return std::string();
    }
}

// Reads under the table's mutex; a source with no text set gives the empty string.
std::string PrivacyScanService::DescriptionTable::description(PrivacyStatusInfo source) const {
    std::lock_guard lock(mutex_);
    auto found = table_.find(source);
    return found == table_.end() ? std::string() : found->second;
}

// Replaces any text already stored for that source.
void PrivacyScanService::DescriptionTable::setDescription(PrivacyStatusInfo source, std::string text) {
    std::lock_guard lock(mutex_);
    table_[source] = std::move(text);
}

// One table for the process, shared by every caller and built on first use.
PrivacyScanService::DescriptionTable& PrivacyScanService::PrivacyDescDict() {
    static DescriptionTable table;
    return table;
}

// Passing nullopt clears the injected version, so the permission scan runs again.
void PrivacyScanService::setSystemVersionForTesting(std::optional<SystemVersion> version) {
    std::lock_guard lock(injectedVersion().mutex);
    injectedVersion().version = version;
}

// ---- Times and texts

double PrivacyScanService::leadingDouble(std::string_view text) {
    // Skips leading blanks and a plus sign, then reads as many number characters as parse: "
    // +12.5abc" gives 12.5 and "abc" gives 0.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // An empty or unreadable text gives 0 rather than failing, so a bad time becomes its store's
    // epoch.
    if (error != std::errc() || end == text.data() + at) return 0;
    return value;
}

// Turns seconds since 1970 into a Date, truncating toward zero where the clock's tick is coarser
// than the fraction.
Date PrivacyScanService::dateFromUnixSeconds(double seconds) {
    using Nanoseconds = std::chrono::system_clock::duration;
    // The largest seconds that still fit the clock's count once scaled by 1e9.
    constexpr double limit = static_cast<double>(std::numeric_limits<Nanoseconds::rep>::max()) / 1e9;
    // NaN, infinity and values too large for the clock give the default Date instead of
    // overflowing the conversion.
    if (!std::isfinite(seconds) || seconds >= limit || seconds <= -limit) return Date();
    return Date(std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(seconds)));
}

// Safari keeps fractional seconds since 2001: "1.5" becomes 978307201.5 Unix seconds.
Date PrivacyScanService::safariDate(std::string_view text) {
    return dateFromUnixSeconds(leadingDouble(text) + kSecondsFrom1970To2001);
}

namespace {

// The leading number of a text when it is a whole number that fits: microsecond counts need all
// their digits, which a double does not keep.
std::optional<std::int64_t> leadingInteger(std::string_view text) {
    // Parses like leadingDouble but as a 64-bit integer, keeping all digits of large microsecond
    // counts.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + at) return std::nullopt;
    // "123.4" and "1e6" are refused here so they take the floating-point path instead of being cut
    // at the dot or the exponent.
    if (end != text.data() + text.size() && (*end == '.' || *end == 'e' || *end == 'E')) return std::nullopt;
    return value;
}

// Whole seconds of a microsecond count taken from `epochOffsetSeconds` seconds before 1970.
Date microsecondsDate(std::string_view text, std::int64_t epochOffsetSeconds) {
    // Chrome's 13000000000500000 gives 13000000000 seconds less 11644473600, that is 1355526400,
    // and the half second is dropped.
    if (const std::optional<std::int64_t> microseconds = leadingInteger(text)) {
        // Truncated toward zero, as the division of the double form is.
        const std::int64_t seconds = *microseconds / 1000000 - epochOffsetSeconds;
        const std::int64_t remainder = *microseconds % 1000000;
        // Integer division already truncates toward zero, but the offset is subtracted afterwards;
        // 1500000 microseconds from 1601 gives -11644473599 seconds with a remainder, so it
        // becomes -11644473598, matching the truncated -11644473598.5 of the double form.
        const std::int64_t whole = seconds < 0 && remainder > 0 ? seconds + 1 : seconds;
        return PrivacyScanService::dateFromUnixSeconds(static_cast<double>(whole));
    }
    // Texts that are no plain integer (fractions, exponents, out of range) are read as a double
    // and truncated the same way.
    return PrivacyScanService::dateFromUnixSeconds(
        std::trunc(PrivacyScanService::leadingDouble(text) / 1e6 - static_cast<double>(epochOffsetSeconds)));
}

}  // namespace

// Chrome counts microseconds from 1601-01-01, so the seconds between 1601 and 1970 are subtracted.
Date PrivacyScanService::chromeDate(std::string_view text) {
    return microsecondsDate(text, static_cast<std::int64_t>(kSecondsFrom1601To1970));
}

// Firefox counts microseconds from 1970, so no offset is taken.
Date PrivacyScanService::firefoxDate(std::string_view text) { return microsecondsDate(text, 0); }

// Trailing slashes are dropped first: "/a/b//" gives "b", "///" gives "/", and a name with no
// slash comes back whole.
std::string PrivacyScanService::lastPathComponent(const std::string& text) {
    std::string_view path = text;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return std::string(path);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ---- Locations

std::string PrivacyScanService::safariFolder() {
    // Each location is built from the login name under /Users and then resolved, not taken from
    // the process's home.
    return KnownLocations::resolve("/Users/" + KnownLocations::loginName() + "/Library/Safari");
}

std::string PrivacyScanService::safariCookiesPath() {
    return KnownLocations::resolve("/Users/" + KnownLocations::loginName() + "/Cookies/Cookies.binarycookies");
}

std::string PrivacyScanService::finderPreferencesPath() {
    return KnownLocations::resolve("/Users/" + KnownLocations::loginName() +
                                   "/Library/Preferences/com.apple.finder.plist");
}

std::string PrivacyScanService::sharedFileListFolder() {
    return KnownLocations::resolve("/Users/" + KnownLocations::loginName() +
                                   "/Library/Application Support/com.apple.sharedfilelist");
}

std::string PrivacyScanService::userPermissionDatabasePath() {
    return KnownLocations::resolve("/Users/" + KnownLocations::loginName() +
                                   "/Library/Application Support/com.apple.TCC/TCC.db");
}

std::string PrivacyScanService::systemPermissionDatabasePath() {
    // The system permission store is found through rootPrefixed rather than under a user folder.
    return KnownLocations::rootPrefixed("/Library/Application Support/com.apple.TCC/TCC.db");
}

// Prefers the Network/Cookies store; when none exists the profile's top-level Cookies path is
// returned, whether or not it exists.
std::string PrivacyScanService::chromeCookiesPath(const std::string& profilePath) {
    const std::string network = profilePath + "/Network/Cookies";
    return PrivacyTree::exists(network) ? network : profilePath + "/Cookies";
}

// Any entry whose name contains "Default" wins at once; otherwise the greatest "Profile…" name by
// string order, and "Default" when there is none.
std::string PrivacyScanService::getChromeProfile() {
    std::vector<std::string> candidates;
    for (const std::string& path : PrivacyTree::listFolder(KnownLocations::chromeData())) {
        const std::string name = lastPathComponent(path);
        if (name.find("Default") != std::string::npos) return "Default";
        if (name.rfind("Profile", 0) == 0) candidates.push_back(name);
    }
    if (candidates.empty()) return "Default";
    return *std::max_element(candidates.begin(), candidates.end());
}

// Takes folders whose path contains ".default", keyed by their extension; "x.default" and
// "y.default-release" give the extensions "default" and "default-release", and the greater one,
// the latter, is chosen.
std::optional<std::string> PrivacyScanService::chooseFirefoxProfile() {
    std::map<std::string, std::string> byExtension;
    for (const std::string& path : PrivacyTree::listFolder(KnownLocations::firefoxProfiles())) {
        if (!PrivacyTree::isFolder(path) || path.find(".default") == std::string::npos) continue;
        // Two folders with the same extension share a key, and the one listed later replaces the
        // earlier.
        byExtension[URL::fileURL(path, true).pathExtension()] = path;
    }
    if (byExtension.empty()) return std::nullopt;
    return byExtension.rbegin()->second;
}

std::optional<URL> PrivacyScanService::applicationURLForBundleIdentifier(const std::string& identifier) {
    // Bundle identifiers compare without ASCII case; an empty identifier matches nothing.
    const std::string wanted = lowercased(identifier);
    if (wanted.empty()) return std::nullopt;
    // Searches the system Applications folder first, then the user's; the first bundle whose
    // identifier matches is returned.
    for (const std::string& folder :
         {KnownLocations::rootPrefixed("/Applications"), KnownLocations::home() + "/Applications"}) {
        for (const std::string& path : PrivacyTree::listFolder(folder)) {
            // Only top-level entries ending in ".app" that are folders are opened; nested bundles
            // are not searched.
            if (path.size() < 4 || path.compare(path.size() - 4, 4, ".app") != 0 || !PrivacyTree::isFolder(path))
                continue;
            if (lowercased(platform::foundation::Bundle(path).bundleIdentifier()) == wanted)
                return URL::fileURL(path, true);
        }
    }
    return std::nullopt;
}

// ---- Safari

namespace {

// The working state of one Safari scan; its counters are touched only on its own serial queue.
struct SafariScan {
    CategoryInformationPtr category;
    PrivacyScanService::Finish finish;
    std::shared_ptr<SerialGCDService> queue = std::make_shared<SerialGCDService>(SerialGCDService::GCDQOS::Default);
    // Counts kind nodes appended, including the visit placeholder; the sixth append finishes the
    // scan.
    std::atomic<std::int64_t> reported{0};  // nodes appended; read when a node is numbered
    // Local storage, touched only on `queue`.
    std::size_t storageItems = 0;
    std::size_t storageEnded = 0;
    std::vector<FileInformationPtr> storageRecords;

    // A kind node takes as its ID the number of nodes appended when it is made.
    std::int64_t nextNodeID() const { return reported.load(); }

    // Appends a kind node (or the visit placeholder); the sixth calls finish.
    static void report(const std::shared_ptr<SafariScan>& scan, FileInformationPtr node) {
        // The append and the count run on the scan's serial queue, so the category's children are
        // only changed there.
        countOn(scan->queue, [scan, node] {
            scan->category->childrens.push_back(node);
            // Six kinds report once each: visits, downloads, last tabs, form values, local storage
            // and cookies.
            if (scan->reported.fetch_add(1) + 1 == 6 && scan->finish) scan->finish();
        });
    }
};

// Copies the visit node's title, icon, URL and kind into a node of its own with no children;
// withParent decides whether it links back to the visit node.
FileInformationPtr visitPlaceholder(const std::shared_ptr<SafariScan>& scan, const FileInformationPtr& visitNode,
                                    bool withParent) {
    auto placeholder = std::make_shared<FileInformation>(
        0, scan->nextNodeID(), visitNode->parentFinderID, visitNode->title, visitNode->icon, 0,
        std::chrono::system_clock::now(), visitNode->url, "", true, false, std::any(),
        std::vector<FileInformationPtr>{}, scan->category, visitNode->fileKind, 0,
        withParent ? visitNode : FileInformationPtr());
    return placeholder;
}

void scanSafariVisits(const std::shared_ptr<SafariScan>& scan, const std::string& folder) {
    // Visits are read synchronously on the calling job, not on the scan's queue.
    const std::string store = folder + "/History.db";
    auto node = PrivacyTree::makeKindNode(scan->category, Kind::Visit, scan->nextNodeID(), URL::fileURL(store, false),
                                          kPrivacyKind, "VisitHistory");
    // Named columns: the visit's own id is the key (both tables have an "id").
    static const std::string statement =
        "select history_visits.id, history_items.url, history_visits.title, history_visits.visit_time "
        "from history_items inner join history_visits on history_visits.history_item = history_items.id "
        "order by history_items.id, history_visits.visit_time desc";
    std::vector<FileInformationPtr> records;
    // Rows come ordered by history item, then newest visit first within each item.
    const bool read = readRows(store, statement, [&](const SqliteTool::RowTexts& row) {
        const std::string address = text(row, 1);
        std::string title = repairedUTF8(text(row, 2));
        // A visit without a title is titled by its address.
        if (title.empty()) title = repairedUTF8(address);
        records.push_back(PrivacyTree::makeTraceRecord(
            scan->category, node, static_cast<std::int64_t>(records.size()), std::move(title),
            PrivacyScanService::safariDate(timeText(row, 3)), pageURL(address), rowKey(row, 0), kPrivacyKind, 1));
    });
    // A failed read reports a placeholder linked to the visit node, an empty read one without that
    // link; either way the count still reaches six.
    if (!read) {
        SafariScan::report(scan, visitPlaceholder(scan, node, true));
    } else if (records.empty()) {
        SafariScan::report(scan, visitPlaceholder(scan, node, false));
    } else {
        // Records were numbered from 0 as they were read, so they are in place before the node is
        // reported.
        node->childrens = std::move(records);
        SafariScan::report(scan, node);
    }
}

void scanSafariDownloads(const std::shared_ptr<SafariScan>& scan, const std::string& folder) {
    const std::string store = folder + "/Downloads.plist";
    auto node = PrivacyTree::makeKindNode(scan->category, Kind::Download, scan->nextNodeID(),
                                          URL::fileURL(store, false), kPrivacyKind, "DownloadsHistory");
    std::vector<FileInformationPtr> records;
    std::optional<PropertyList> list;
    // Reads the plist only when the file is a regular file; otherwise the kind is reported empty.
    if (PrivacyTree::isRegularFile(store)) list = PropertyList::readFile(store);
    const PropertyList* history = list ? list->get("DownloadHistory") : nullptr;
    if (history != nullptr && history->array() != nullptr) {
        for (const PropertyList& entry : *history->array()) {
            // Entries that are not dictionaries are skipped without leaving a gap in the
            // numbering.
            if (!entry.isDictionary()) continue;
            const PropertyList* pathValue = entry.get("DownloadEntryPath");
            const std::string path = pathValue && pathValue->string() ? *pathValue->string() : std::string();
            const PropertyList* dateValue = entry.get("DownloadEntryDateFinishedKey");
            // A download without a finish date is dated now.
            const Date date = dateValue && dateValue->date() ? *dateValue->date() : std::chrono::system_clock::now();
            std::any key;
            const PropertyList* identifier = entry.get("DownloadEntryIdentifier");
            // The identifier is the record's key only when it is a string; otherwise the key stays
            // empty.
            if (identifier && identifier->string()) key = *identifier->string();
            records.push_back(PrivacyTree::makeTraceRecord(scan->category, node,
                                                           static_cast<std::int64_t>(records.size()), path, date,
                                                           fileURLOrEmpty(path), std::move(key), kPrivacyKind, 3));
        }
    }
    node->childrens = std::move(records);
    // Reported whether or not the plist held anything, so the count of six is kept.
    SafariScan::report(scan, node);
}

// LastSession, Form Values and the cookie store: one record for the file when it exists.
void scanSafariFile(const std::shared_ptr<SafariScan>& scan, Kind kind, const std::string& store,
                    std::int64_t nodeKind, std::int64_t recordKind, std::int64_t levelInt, const ImageName& icon) {
    auto node = PrivacyTree::makeKindNode(scan->category, kind, scan->nextNodeID(), URL::fileURL(store, false),
                                          nodeKind, icon);
    // Only an existing file gets its one record, titled "LastSession" for each of the three kinds;
    // a missing file leaves the node empty.
    if (PrivacyTree::exists(store)) {
        node->childrens.push_back(PrivacyTree::makeTraceRecord(scan->category, node, 0, "LastSession",
                                                               std::chrono::system_clock::now(),
                                                               URL::fileURL(store, false), std::any(), recordKind,
                                                               levelInt));
    }
    SafariScan::report(scan, node);
}

void scanSafariLocalStorage(const std::shared_ptr<SafariScan>& scan, const std::string& folder) {
    const std::string store = folder + "/LocalStorage";
    auto node = PrivacyTree::makeKindNode(scan->category, Kind::LocalStorage, scan->nextNodeID(),
                                          URL::fileURL(store, true), kFileKind, "LocalStorage");
    const std::vector<std::string> items = PrivacyTree::exists(store) ? PrivacyTree::listFolder(store)
                                                                      : std::vector<std::string>{};
    // With no items the node is reported at once; otherwise the node is appended by the job of the
    // last item to end.
    if (items.empty()) {
        SafariScan::report(scan, node);
        return;
    }
    // Set before any job is dispatched, so no job compares against a count of zero.
    scan->storageItems = items.size();
    for (const std::string& item : items) {
        // Each item is turned into a record on the global queue, so items are read at once and end
        // in any order.
        platform::dispatch::globalQueue()->async([scan, node, item] {
            FileInformationPtr record = PrivacyTree::makeLocalStorageRecord(scan->category, node, item, true);
            // Every item job ends the same way, record or not, so a vanished item cannot hold the kind.
            countOn(scan->queue, [scan, node, record] {
                if (record) {
                    // Records are numbered in the order their jobs end, which need not be the
                    // folder's listing order.
                    record->setFinderID(static_cast<std::int64_t>(scan->storageRecords.size()));
                    scan->storageRecords.push_back(record);
                }
                // Only the last item's job moves the records in and appends the node, then counts
                // it as the kind's report.
                if (++scan->storageEnded == scan->storageItems) {
                    node->childrens = std::move(scan->storageRecords);
                    scan->category->childrens.push_back(node);
                    // Counted here rather than through report, since this step already runs on the
                    // scan's queue.
                    if (scan->reported.fetch_add(1) + 1 == 6 && scan->finish) scan->finish();
                }
            });
        });
    }
}

}  // namespace

// Returns once the synchronous kinds are read and the local storage jobs are dispatched; finish is
// called later, on the scan's queue, by whichever kind reports sixth.
void PrivacyScanService::scanSafari(const CategoryInformationPtr& safariCategory, Finish finish) {
    auto scan = std::make_shared<SafariScan>();
    scan->category = safariCategory;
    scan->finish = std::move(finish);
    const std::string folder = safariFolder();
    // The nodes take IDs from `reported` as each is made, so IDs follow how many reports had
    // landed by then.
    scanSafariVisits(scan, folder);
    scanSafariDownloads(scan, folder);
    scanSafariFile(scan, Kind::LastTab, folder + "/LastSession.plist", kFileKind, kPrivacyKind, 3, "LastTabs");
    scanSafariFile(scan, Kind::AutoValue, folder + "/Form Values", kFileKind, kFileKind, 1, "AutoFill");
    scanSafariLocalStorage(scan, folder);
    scanSafariFile(scan, Kind::Cookies, safariCookiesPath(), kFileKind, kFileKind, 1, "Cookies");
}

// ---- Chrome and Firefox

namespace {

// Builds the node and its records synchronously; items the filter refuses or that give no record
// are skipped, and the rest are numbered without gaps.
FileInformationPtr localStorageKind(const CategoryInformationPtr& category, const std::string& folder,
                                    std::int64_t finderID, const std::function<bool(const std::string&)>& keep) {
    auto node = PrivacyTree::makeKindNode(category, Kind::LocalStorage, finderID, URL::fileURL(folder, true),
                                          kFileKind, "LocalStorage");
    if (PrivacyTree::exists(folder)) {
        for (const std::string& item : PrivacyTree::listFolder(folder)) {
            if (!keep(item)) continue;
            FileInformationPtr record = PrivacyTree::makeLocalStorageRecord(category, node, item, false);
            if (!record) continue;
            record->setFinderID(static_cast<std::int64_t>(node->childrens.size()));
            node->childrens.push_back(record);
        }
    }
    return node;
}

// A node's ID is its position when appended, which holds as long as each node is appended right
// after it takes its ID.
std::int64_t nextID(const CategoryInformationPtr& category) {
    return static_cast<std::int64_t>(category->childrens.size());
}

// One download row: the entry's key, the path it names, its title and date, and the key of its file.
struct DownloadRow {
    std::any key;
    std::string path;
    std::string title;
    Date date;
    std::any fileKey;
};

// Makes the Download and DownloadFile nodes from one read: every row an entry, and a file record
// for an entry whose path is still a regular file.
void readDownloadKinds(const CategoryInformationPtr& category, const URL& storeURL, const std::string& store,
                       const std::string& statement,
                       const std::function<std::optional<DownloadRow>(const SqliteTool::RowTexts&)>& rowFor) {
    // The two nodes take consecutive IDs because both are appended together at the end, downloads
    // first.
    auto downloads = PrivacyTree::makeKindNode(category, Kind::Download, nextID(category), storeURL, kPrivacyKind,
                                               "DownloadHistory");
    auto downloadFiles = PrivacyTree::makeKindNode(category, Kind::DownloadFile, nextID(category) + 1, storeURL,
                                                   kFileKind, "DownloadFileHistory");
    std::vector<FileInformationPtr> entries;
    std::vector<FileInformationPtr> files;
    // One pass over the rows fills both kinds, so the file records follow the entries' order.
    const bool read = readRows(store, statement, [&](const SqliteTool::RowTexts& row) {
        std::optional<DownloadRow> download = rowFor(row);
        // Rows the source refuses leave no entry and no file record.
        if (!download) return;
        const std::string title = repairedUTF8(download->title);
        const URL url = fileURLOrEmpty(download->path);
        entries.push_back(PrivacyTree::makeTraceRecord(category, downloads, static_cast<std::int64_t>(entries.size()),
                                                       title, download->date, url, download->key, kPrivacyKind, 1));
        // Only entries whose path is still a regular file get a record in the file kind, numbered
        // apart from the entries.
        if (PrivacyTree::isRegularFile(download->path)) {
            files.push_back(PrivacyTree::makeTraceRecord(category, downloadFiles,
                                                         static_cast<std::int64_t>(files.size()), title,
                                                         download->date, url, std::move(download->fileKey),
                                                         kFileKind, 1));
        }
    });
    // On a failed read both nodes are appended empty, dropping any rows built before the failure.
    if (read) {
        downloads->childrens = std::move(entries);
        downloadFiles->childrens = std::move(files);
    }
    category->childrens.push_back(downloads);
    category->childrens.push_back(downloadFiles);
}

}  // namespace

// Reads every Chrome kind of the profile synchronously on the calling thread, except the visit
// kind, which is read in parts at once and joined before local storage is read.
void PrivacyScanService::scanChrome(const CategoryInformationPtr& chromCategory, const std::string& profileName,
                                    Finish finish) {
    const CategoryInformationPtr& category = chromCategory;
    const std::string profile = KnownLocations::chromeData() + "/" + profileName;
    // The profile folder is kept on the category for the clean to find its stores.
    category->attachInfomation = profile;
    const std::string history = profile + "/History";
    const URL historyURL = URL::fileURL(history, false);

    // Created first, so the visit kind is the first child and its place is taken before the parts
    // start reading.
    auto visits = PrivacyTree::makeKindNode(category, Kind::Visit, nextID(category), historyURL, kPrivacyKind,
                                            "VisitHistory");
    // The largest kind: read in parts at once.
    PartedKindRead visitRead(
        category, visits, history,
        "select (select min(id) from visits), (select max(id) from visits), "
        "(select max(id) from visits) - (select min(id) from visits) + 1",
        "select visits.id, urls.url, urls.title, visits.visit_time from visits inner join urls on "
        "visits.url = urls.id where visits.id between ?1 and ?2 order by visits.id",
        [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
            // Runs on the part threads; it must touch nothing shared, so category and node are
            // passed as null and linked by finish().
            const std::string address = text(row, 1);
            std::string title = repairedUTF8(text(row, 2));
            if (title.empty()) title = repairedUTF8(address);
            records.push_back(PrivacyTree::makeTraceRecord(
                nullptr, nullptr, static_cast<std::int64_t>(records.size()), std::move(title),
                chromeDate(timeText(row, 3)), pageURL(address), rowKey(row, 0), kPrivacyKind, 1));
        },
        kChromeReadParts);

    // Both download kinds come from one read of the downloads table.
    readDownloadKinds(category, historyURL, history,
                      "select id, target_path, start_time from downloads order by start_time desc",
                      [](const SqliteTool::RowTexts& row) -> std::optional<DownloadRow> {
                          // target_path is a plain path: decoding escapes would name another file.
                          const std::string path = text(row, 1);
                          // The row id keys both the entry and its file record.
                          return DownloadRow{rowKey(row, 0), path, lastPathComponent(path),
                                             chromeDate(timeText(row, 2)), rowKey(row, 0)};
                      });

    // Takes its ID only after the download kinds were appended, so it follows them in the
    // category.
    auto searches = PrivacyTree::makeKindNode(category, Kind::Search, nextID(category), historyURL, kPrivacyKind,
                                              "SearchHistory");
    readKind(category, searches, history,
             "select urls.id, urls.url, urls.title from urls inner join keyword_search_terms on "
             "keyword_search_terms.url_id = urls.id",
             [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
                 // Searches have no date of their own here and are dated now.
                 records.push_back(PrivacyTree::makeTraceRecord(
                     category, searches, static_cast<std::int64_t>(records.size()),
                     repairedUTF8(lastPathComponent(text(row, 2))), std::chrono::system_clock::now(),
                     pageURL(text(row, 1)), rowKey(row, 0), kPrivacyKind, 1));
             });

    const std::string cookies = chromeCookiesPath(profile);
    auto cookieNode = PrivacyTree::makeKindNode(category, Kind::Cookies, nextID(category),
                                                URL::fileURL(cookies, false), kPrivacyKind, "Cookies");
    readKind(category, cookieNode, cookies, "select host_key, creation_utc from cookies order by creation_utc desc",
             [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
                 // The cookie's creation time, not a row id, is its key.
                 records.push_back(PrivacyTree::makeTraceRecord(
                     category, cookieNode, static_cast<std::int64_t>(records.size()),
                     repairedUTF8(lastPathComponent(text(row, 0))), chromeDate(timeText(row, 1)), defaultURL(),
                     rowKey(row, 1), kPrivacyKind, 1));
             });

    const std::string logins = profile + "/Login Data";
    auto loginNode = PrivacyTree::makeKindNode(category, Kind::LoginHistory, nextID(category),
                                               URL::fileURL(logins, false), kPrivacyKind, "LoginHistory");
    readKind(category, loginNode, logins, "select origin_url, signon_realm, username_value, date_created from logins",
             [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
                 // A login is keyed by its origin, realm and user name together, the columns that
                 // name its row.
                 records.push_back(PrivacyTree::makeTraceRecord(
                     category, loginNode, static_cast<std::int64_t>(records.size()),
                     repairedUTF8(lastPathComponent(text(row, 1))), chromeDate(timeText(row, 3)), defaultURL(),
                     LoginKey{text(row, 0), text(row, 1), text(row, 2)}, kPrivacyKind, 1));
             });

    const std::string webData = profile + "/Web Data";
    auto formNode = PrivacyTree::makeKindNode(category, Kind::AutoValue, nextID(category),
                                              URL::fileURL(webData, false), kPrivacyKind, "AutoFill");
    readKind(category, formNode, webData, "select name, value, date_created from autofill",
             [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
                 // Form values are dated in seconds since 1970, unlike Chrome's other times.
                 records.push_back(PrivacyTree::makeTraceRecord(
                     category, formNode, static_cast<std::int64_t>(records.size()),
                     repairedUTF8(lastPathComponent(text(row, 0))),
                     dateFromUnixSeconds(std::trunc(leadingDouble(timeText(row, 2)))), defaultURL(),
                     FormValueKey{text(row, 0), text(row, 1)}, kPrivacyKind, 1));
             });

    // Joins the visit parts here, after the other kinds are read, so the history store is read
    // while the parts still run.
    visitRead.finish();
    category->childrens.push_back(
        localStorageKind(category, profile + "/Local Storage", nextID(category), [](const std::string& item) {
            // Journal files are left out of local storage.
            return lastPathComponent(item).find("localstorage-journal") == std::string::npos;
        }));
    // Called on the scan's own thread after every kind is in the category.
    if (finish) finish();
}

// Reads the newest-looking default profile; the kinds come in the same order as Chrome's, with
// logins read from JSON after the visit parts are joined.
void PrivacyScanService::scanFirefox(const CategoryInformationPtr& firefoxCategory, Finish finish) {
    const CategoryInformationPtr& category = firefoxCategory;
    const std::optional<std::string> chosen = chooseFirefoxProfile();
    // Without a profile the category keeps whatever attachInfomation it had.
    if (chosen) category->attachInfomation = *chosen;
    // Without a profile every kind is made empty, its store named under the empty profile path.
    const std::string profile = chosen.value_or(std::string());
    const std::string places = profile + "/places.sqlite";
    const URL placesURL = URL::fileURL(places, false);
    // Every store read below is passed as the empty path when no profile was found, so each read
    // fails and each kind is empty.
    const bool readable = chosen.has_value();
    // The empty path used for stores of a missing profile.
    const std::string none;

    auto visits = PrivacyTree::makeKindNode(category, Kind::Visit, nextID(category), placesURL, kPrivacyKind,
                                            "VisitHistory");
    // The largest kind: read in parts of the pages at once.
    PartedKindRead visitRead(
        category, visits, readable ? places : none,
        "select (select min(id) from moz_places), (select max(id) from moz_places), "
        "(select max(id) from moz_historyvisits) - (select min(id) from moz_historyvisits) + 1",
        "select moz_historyvisits.id, moz_historyvisits.place_id, moz_places.url, "
        "moz_historyvisits.visit_date from moz_places inner join moz_historyvisits on "
        "moz_historyvisits.place_id = moz_places.id where moz_places.id between ?1 and ?2 "
        "order by moz_places.id, moz_historyvisits.visit_date desc",
        [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
            // Visits have no title column here; the address is the title.
            std::string address = text(row, 2);
            std::any key;
            // The visit id and place id together are the key; either missing or not a whole number
            // leaves the key empty.
            const std::optional<std::int64_t> visit = row[0] ? wholeNumber(*row[0]) : std::nullopt;
            const std::optional<std::int64_t> place = row[1] ? wholeNumber(*row[1]) : std::nullopt;
            if (visit && place) key = VisitKey{*visit, *place};
            URL url = pageURL(address);
            records.push_back(PrivacyTree::makeTraceRecord(
                nullptr, nullptr, static_cast<std::int64_t>(records.size()), repairedUTF8(std::move(address)),
                firefoxDate(timeText(row, 3)), std::move(url), std::move(key), kPrivacyKind, 1));
        },
        kFirefoxReadParts);

    // Only the download annotations: other annotation text naming a path is no download.
    readDownloadKinds(category, placesURL, readable ? places : none,
                      "select moz_annos.id, moz_annos.content, moz_annos.dateAdded from moz_annos inner join "
                      "moz_anno_attributes on moz_annos.anno_attribute_id = moz_anno_attributes.id where "
                      "moz_anno_attributes.name = 'downloads/destinationFileURI'",
                      [](const SqliteTool::RowTexts& row) -> std::optional<DownloadRow> {
                          const std::string content = text(row, 1);
                          // Annotations holding a JSON state object are not download paths and are
                          // skipped.
                          if (content.find("{\"state\":") != std::string::npos) return std::nullopt;
                          // The path is converted from the annotation's text by
                          // handleStringToString, while the title is the raw text's last
                          // component; no file key is kept.
                          return DownloadRow{rowKey(row, 0), handleStringToString(content), lastPathComponent(content),
                                             firefoxDate(timeText(row, 2)), std::any()};
                      });

    auto searches = PrivacyTree::makeKindNode(category, Kind::Search, nextID(category), placesURL, kPrivacyKind,
                                              "SearchHistory");
    readKind(category, searches, readable ? places : none,
             "select moz_keywords.id, moz_keywords.keyword, moz_places.url, moz_places.last_visit_date from "
             "moz_places inner join moz_keywords on moz_keywords.place_id = moz_places.id",
             [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
                 records.push_back(PrivacyTree::makeTraceRecord(
                     category, searches, static_cast<std::int64_t>(records.size()),
                     repairedUTF8(lastPathComponent(text(row, 1))), firefoxDate(timeText(row, 3)),
                     pageURL(text(row, 2)), rowKey(row, 0), kPrivacyKind, 1));
             });

    const std::string cookies = profile + "/cookies.sqlite";
    auto cookieNode = PrivacyTree::makeKindNode(category, Kind::Cookies, nextID(category),
                                                URL::fileURL(cookies, false), kPrivacyKind, "Cookies");
    // Current releases dropped baseDomain: the host titles the cookie then.
    const bool hasBaseDomain = readable && tableColumns(cookies, "moz_cookies").count("baseDomain") != 0;
    readKind(category, cookieNode, readable ? cookies : none,
             hasBaseDomain ? "select id, baseDomain, creationTime from moz_cookies"
                           : "select id, host, creationTime from moz_cookies",
             [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
                 records.push_back(PrivacyTree::makeTraceRecord(
                     category, cookieNode, static_cast<std::int64_t>(records.size()),
                     repairedUTF8(lastPathComponent(text(row, 1))), firefoxDate(timeText(row, 2)), defaultURL(),
                     rowKey(row, 0), kPrivacyKind, 1));
             });

    const std::string forms = profile + "/formhistory.sqlite";
    auto formNode = PrivacyTree::makeKindNode(category, Kind::AutoValue, nextID(category),
                                              URL::fileURL(forms, false), kPrivacyKind, "AutoFill");
    readKind(category, formNode, readable ? forms : none, "select id, fieldname, firstUsed from moz_formhistory",
             [&](const SqliteTool::RowTexts& row, std::vector<FileInformationPtr>& records) {
                 records.push_back(PrivacyTree::makeTraceRecord(
                     category, formNode, static_cast<std::int64_t>(records.size()),
                     repairedUTF8(lastPathComponent(text(row, 1))), firefoxDate(timeText(row, 2)), defaultURL(),
                     rowKey(row, 0), kPrivacyKind, 1));
             });

    visitRead.finish();
    const std::string loginsPath = profile + "/logins.json";
    auto loginNode = PrivacyTree::makeKindNode(category, Kind::LoginHistory, nextID(category),
                                               URL::fileURL(loginsPath, false), kPrivacyKind, "LoginHistory");
    std::string bytes;
    if (readable && platform::foundation::readWholeFile(loginsPath, bytes)) {
        const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
        if (document.is_object()) {
            auto found = document.find("logins");
            if (found != document.end() && found->is_array()) {
                for (const nlohmann::json& entry : *found) {
                    if (!entry.is_object()) continue;
                    auto id = entry.find("id");
                    // Entries without an integer id are skipped, so every record has a key.
                    if (id == entry.end() || !id->is_number_integer()) continue;
                    auto form = entry.find("formSubmitURL");
                    std::string title = form != entry.end() && form->is_string() ? form->get<std::string>() : "";
                    auto created = entry.find("timeCreated");
                    const double milliseconds =
                        created != entry.end() && created->is_number() ? created->get<double>() : 1.0;
                    // The id is written as decimal text, read as unsigned when it needs it, so ids
                    // above the signed range keep their digits.
                    const std::string key =
                        id->is_number_unsigned() ? std::to_string(id->get<std::uint64_t>())
                                                 : std::to_string(id->get<std::int64_t>());
                    loginNode->childrens.push_back(PrivacyTree::makeTraceRecord(
                        category, loginNode, static_cast<std::int64_t>(loginNode->childrens.size()),
                        repairedUTF8(title), dateFromUnixSeconds(milliseconds / 1000.0), defaultURL(), key,
                        kPrivacyKind, 1));
                }
            }
        }
    }
    // Appended even when the file is missing or not valid JSON, so the kind always has its place.
    category->childrens.push_back(loginNode);

    // Firefox keeps local storage under storage/default; every item is kept.
    category->childrens.push_back(localStorageKind(category, readable ? profile + "/storage/default" : none,
                                                   nextID(category), [](const std::string&) { return true; }));
    if (finish) finish();
}

// ---- Recent items

namespace {

// Titles a shared-file list by the fourth dot part of its name; a shorter name by the name less
// its extension.
std::string listTitle(const std::string& fileName) {
    // "com.apple.LSSharedFileList.RecentApplications.sfl2" splits into five parts and is titled
    // "RecentApplications".
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot = fileName.find('.'); dot != std::string::npos; dot = fileName.find('.', start)) {
        parts.push_back(fileName.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(fileName.substr(start));
    if (parts.size() >= 4) return parts[3];
    // A name with fewer than four parts loses its last extension: "foo.bar" gives "foo".
    return URL::fileURL("/" + fileName, false).deletingPathExtension().lastPathComponent();
}

}  // namespace

// Reads Finder's recent folders and every shared file list synchronously and calls finish on the
// calling thread.
void PrivacyScanService::scanRecentItem(const CategoryInformationPtr& recentItemCategory, Finish finish) {
    const CategoryInformationPtr& category = recentItemCategory;
    // A node takes the category's child count as its ID; a node that is never appended takes no
    // place.
    const auto makeNode = [&](const std::string& title, const ImageName& icon, const URL& url) {
        return std::make_shared<FileInformation>(0, nextID(category), category->finderID(), title, icon, 0,
                                                 std::chrono::system_clock::now(), url, "", true, true, std::any(),
                                                 std::vector<FileInformationPtr>{}, category, kPrivacyKind, 0,
                                                 nullptr);
    };
    // Records are numbered by their position in the node; removeCategory marks whether the record
    // is taken out with its category.
    const auto makeRecord = [&](const FileInformationPtr& node, std::string title, const URL& url, bool removeCategory,
                                std::any key) {
        return std::make_shared<FileInformation>(0, static_cast<std::int64_t>(node->childrens.size()), 0,
                                                 std::move(title), "", 0, std::chrono::system_clock::now(), url, "",
                                                 true, removeCategory, std::move(key),
                                                 std::vector<FileInformationPtr>{}, category, kPrivacyKind, 1, node);
    };

    const std::string finderPath = finderPreferencesPath();
    std::optional<PropertyList> finder;
    if (PrivacyTree::isRegularFile(finderPath)) finder = PropertyList::readFile(finderPath);
    const PropertyList* folders = finder ? finder->get("FXRecentFolders") : nullptr;
    if (folders != nullptr && folders->array() != nullptr) {
        auto node = makeNode("Finder Item", "FinderItem", URL::fileURL(finderPath, false));
        const PropertyList::Array& entries = *folders->array();
        // The key is the entry's index in the plist array, counting skipped entries, so keys keep
        // their original positions.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].isDictionary()) continue;
            const PropertyList* name = entries[i].get("name");
            node->childrens.push_back(makeRecord(node, name && name->string() ? *name->string() : std::string(),
                                                 defaultURL(), false, static_cast<std::int64_t>(i)));
        }
        category->childrens.push_back(node);
    }

    for (const std::string& path : PrivacyTree::listFolder(sharedFileListFolder())) {
        const URL listURL = URL::fileURL(path, false);
        // Lists with the "sfl" extension are skipped; only other shared file lists are decoded.
        if (listURL.pathExtension() == "sfl") continue;
        std::string bytes;
        if (!platform::foundation::readWholeFile(path, bytes)) continue;
        const std::optional<PropertyList> root = KeyedArchive::decodeRoot(bytes);
        if (!root || !root->isDictionary()) continue;
        auto node = makeNode(listTitle(listURL.lastPathComponent()), "", listURL);
        const PropertyList* items = root->get("items");
        if (items != nullptr && items->array() != nullptr) {
            for (const PropertyList& item : *items->array()) {
                if (!item.isDictionary()) continue;
                const PropertyList* nameValue = item.get("Name");
                std::string name = nameValue && nameValue->string() ? *nameValue->string() : std::string();
                // An item without a name is named by the last component of the path its bookmark
                // resolves to.
                if (name.empty()) {
                    const PropertyList* bookmark = item.get("Bookmark");
                    if (bookmark && bookmark->data()) {
                        if (auto resolved = BookmarkData::resolvePath(*bookmark->data()))
                            name = lastPathComponent(*resolved);
                    }
                }
                // Items with no name from either source are left out.
                if (name.empty()) continue;
                std::any key;
                const PropertyList* uuid = item.get("uuid");
                if (uuid && uuid->string()) key = *uuid->string();
                node->childrens.push_back(makeRecord(node, std::move(name), listURL, true, std::move(key)));
            }
        }
        // Lists that gave no items add no node, so they leave no gap in the numbering.
        if (!node->childrens.empty()) category->childrens.push_back(node);
    }
    if (finish) finish();
}

// ---- Application permissions

void PrivacyScanService::scanApplicationPermission(const CategoryInformationPtr& applicationPermissionsCategory,
                                                   Finish finish) {
    // Client identifiers are lowercased, so entries differing in case merge; the set drops
    // duplicate services and keeps them sorted.
    std::map<std::string, std::set<std::string>> permissions;
    // The user store is read before the system store; a store that cannot be read adds nothing.
    for (const std::string& store : {userPermissionDatabasePath(), systemPermissionDatabasePath()}) {
        readRows(store, "select client, service from access", [&](const SqliteTool::RowTexts& row) {
            const std::string service = text(row, 1);
            const auto name = appPermissionsNameFromRawValue(service);
            // Only services with a category name count; a client with none of them gets no entry.
            if (!name || getCateogoryName(*name).empty()) return;
            permissions[lowercased(text(row, 0))].insert(service);
        });
    }
    // With no client at all, finish is called at once and the category keeps its children.
    if (permissions.empty()) {
        if (finish) finish();
        return;
    }

    struct Count {
        std::size_t finished = 0;  // touched only on `queue`
        std::vector<FileInformationPtr> nodes;
    };
    auto count = std::make_shared<Count>();
    auto queue = std::make_shared<SerialGCDService>(SerialGCDService::GCDQOS::Default);
    const std::size_t clients = permissions.size();
    auto shared = std::make_shared<Finish>(std::move(finish));
    const CategoryInformationPtr category = applicationPermissionsCategory;
    for (const auto& [client, services] : permissions) {
        FileInformationPtr node;
        // A client without a found application still counts below, so the gathering ends after
        // every client.
        if (auto application = applicationURLForBundleIdentifier(client)) {
            std::string title = application->lastPathComponent();
            // Removes every ".app" from the bundle name: "Notes.app" becomes "Notes".
            for (std::size_t at = title.find(".app"); at != std::string::npos; at = title.find(".app"))
                title.erase(at, 4);
            const auto values = URLResourceValues::read(application->path(), {URLResourceKey::EffectiveIcon});
            // An application whose resource values cannot be read gets no node.
            if (values) {
                // Numbered only here, on this thread; the count on the queue just gathers.
                const auto finderID = static_cast<std::int64_t>(count->nodes.size());
                node = std::make_shared<FileInformation>(
                    0, finderID, 0, title, values->effectiveIcon.value_or(""), 0, std::chrono::system_clock::now(),
                    *application, "", true, true, services, std::vector<FileInformationPtr>{}, category,
                    kPrivacyKind, 1, nullptr);
                for (const std::string& service : services) {
                    // Each permission child is keyed by its enum value; the lookup always succeeds
                    // because only known services reached the set.
                    node->childrens.push_back(std::make_shared<FileInformation>(
                        0, static_cast<std::int64_t>(node->childrens.size()), finderID, service, "", 0,
                        std::chrono::system_clock::now(), defaultURL(), "", true, false,
                        *appPermissionsNameFromRawValue(service), std::vector<FileInformationPtr>{}, nullptr,
                        kPrivacyKind, 1, node));
                }
                count->nodes.push_back(node);
            }
        }
        // One count per client, queued after that client's node is pushed, so the last count sees
        // every node.
        countOn(queue, [count, clients, category, shared] {
            if (++count->finished != clients) return;
            // Replaces the category's children with the gathered nodes rather than adding to them.
            category->childrens = count->nodes;
            if (*shared) (*shared)();
        });
    }
}

// ---- The scan entry

namespace {

// One privacy scan: the sources and the count of finished jobs, touched only on the caller's queue.
struct PrivacyRun {
    FeatureInformationPtr feature;
    // Tells finishScan which run of the feature this is.
    std::uint64_t generation = 0;
    std::shared_ptr<SerialGCDService> dispatch;
    PercentServicePtr ticker;
    PrivacyScanService::PrivacyDone done;
    CategoryInformationPtr safari;
    CategoryInformationPtr chrome;
    CategoryInformationPtr firefox;
    CategoryInformationPtr recentItem;
    CategoryInformationPtr permissions;
    std::string profileName;
    // Touched only on `dispatch`, through countOn.
    int finished = 0;

    // Each of the five source jobs calls this exactly once; the fifth call ends the run, so a job
    // that never finishes leaves done uncalled.
    static void featureDone(const std::shared_ptr<PrivacyRun>& run) {
        countOn(run->dispatch, [run] {
            ++run->finished;
            // One progress step per finished source, matching the ticker's five steps.
            run->ticker->progressStep();
            LogService::shard().log(LogService::LogLevel::Info,
                                    "PrivacyScanService Scan Done:" + std::to_string(run->finished));
            if (run->finished != 5) return;
            // A newer run of the feature owns it now: this one ends without a word.
            if (!SuperScanService::finishScan(run->feature->finderID, run->generation)) return;
            // Categories are attached in a fixed order, not in the order their scans ended; a
            // missing Chrome or Firefox category is skipped.
            for (const CategoryInformationPtr& category :
                 {run->safari, run->chrome, run->firefox, run->recentItem, run->permissions}) {
                if (!category) continue;
                // Numbered by their position in the feature's list.
                category->setFinderID(static_cast<std::int64_t>(run->feature->categoryInfo.size()));
                run->feature->categoryInfo.push_back(category);
            }
            // done gets the feature and 0 once every present category is attached.
            if (run->done) run->done(run->feature, 0);
        });
    }
};

}  // namespace

// Does nothing, and never calls done, when the version is not pro or another run holds the
// feature; the progress and single-done callbacks go unused.
void PrivacyScanService::scanPrivacy(const FeatureInformationPtr& featureInfo, const std::string& version,
                                     ProgressCallback, ShowPercentCallback showPercent, SingleDoneCallback,
                                     PrivacyDone done, const std::shared_ptr<SerialGCDService>& dispatch,
                                     std::chrono::milliseconds tickInterval) {
    if (!isProVersion(version)) return;
    const auto generation = startRun(featureInfo->finderID);
    if (!generation) return;
    scanProPrivacy(featureInfo, *generation, std::move(showPercent), std::move(done), dispatch, tickInterval);
}

// Returns as soon as the five jobs are queued; every source is scanned at once on the global
// queue.
void PrivacyScanService::scanProPrivacy(const FeatureInformationPtr& featureInfo, std::uint64_t generation,
                                        ShowPercentCallback showPercent, PrivacyDone done,
                                        const std::shared_ptr<SerialGCDService>& dispatch,
                                        std::chrono::milliseconds tickInterval) {
    using Source = PrivacyStatusInfo;
    LogService::shard().log(LogService::LogLevel::Info, "PrivacyScanService Start");
    // Cleared up front so the categories attached at the end are the only ones of this run.
    featureInfo->categoryInfo.clear();
    auto run = std::make_shared<PrivacyRun>();
    run->feature = featureInfo;
    run->generation = generation;
    run->dispatch = dispatch;
    run->done = std::move(done);
    run->safari = PrivacyTree::makeSourceCategory(featureInfo, "Safari", "Safari", Source::Safari);
    run->profileName = getChromeProfile();
    LogService::shard().log(LogService::LogLevel::Info, "Privacy Info:" + run->profileName);
    // Chrome is scanned only when the chosen profile folder exists; otherwise its job just counts
    // as finished.
    if (PrivacyTree::exists(KnownLocations::chromeData() + "/" + run->profileName))
        run->chrome = PrivacyTree::makeSourceCategory(featureInfo, "Chrome", "Chrome", Source::Chrome);
    if (PrivacyTree::exists(KnownLocations::firefoxProfiles()))
        run->firefox = PrivacyTree::makeSourceCategory(featureInfo, "Firefox", "Firefox", Source::Firefox);
    run->recentItem = PrivacyTree::makeSourceCategory(featureInfo, "Recent Item", "", Source::RecentItem);
    run->permissions =
        PrivacyTree::makeSourceCategory(featureInfo, "Application Permissions", "", Source::ApplicationsPermissions);

    // Five steps, one per source job.
    run->ticker = std::make_shared<PercentService>(std::move(showPercent), 5, 0.2f, tickInterval);
    run->ticker->startTime();

    // Every job gets the same finish, which counts through the run on `dispatch`.
    const auto finish = [run] { PrivacyRun::featureDone(run); };
    const auto& global = platform::dispatch::globalQueue();
    global->async([run, finish] { scanSafari(run->safari, finish); });
    global->async([run, finish] { scanRecentItem(run->recentItem, finish); });
    global->async([run, finish] {
        std::optional<SystemVersion> version;
        {
            std::lock_guard lock(injectedVersion().mutex);
            version = injectedVersion().version;
        }
        // With an injected version of 10.14 the permission scan is skipped and the job only counts
        // itself as finished.
        if (version && version->major == 10 && version->minor == 14) {
            finish();
            return;
        }
        scanApplicationPermission(run->permissions, finish);
    });
    global->async([run, finish] {
        // A source with no category still calls finish, so the count of five is reached.
        if (!run->chrome) {
            finish();
            return;
        }
        scanChrome(run->chrome, run->profileName, finish);
    });
    global->async([run, finish] {
        if (!run->firefox) {
            finish();
            return;
        }
        scanFirefox(run->firefox, finish);
    });
}

}  // namespace kelvra
