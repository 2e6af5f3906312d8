/*
 * Loads the style table from a bundle property list and answers style lookups from it. AllUIs asks
 * the recheck gate under the mutex, then locates and stamps the file outside it, and re-reads and
 * parses only when the path or stamp differs from the cached ones. Each failure clears the cache
 * and logs once per distinct error. Every lookup goes through record, which in dark mode prefers
 * the "<key>Dark" entry, then falls back to the plain key, then to a default MyUI.
 */
#include "Util/UIInfo.h"

#include "Util/FileStamp.h"
#include "Util/LogService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>

using platform::foundation::Bundle;
using platform::foundation::PropertyList;

namespace {

// A null pointer gives nothing; an integer is widened to double, otherwise whatever real() yields
// is returned.
std::optional<double> number(const PropertyList* value) {
    if (!value) return std::nullopt;
    if (auto integer = value->integer()) return double(*integer);
    return value->real();
}

// Colour components are whole numbers; a real with a fractional part counts as another type.
std::optional<double> wholeNumber(const PropertyList* value) {
    // For example 255 and 255.0 pass, while 12.5 gives nothing, so the field keeps MyUI's default.
    auto result = number(value);
    if (result && std::trunc(*result) != *result) return std::nullopt;
    return result;
}

std::optional<QString> text(const PropertyList* value) {
    if (!value || !value->string()) return std::nullopt;
    return QString::fromStdString(*value->string());
}

// A field that is absent or of the wrong type keeps MyUI's default. Stops in "colors" are read
// only when the key contains "gradual" in any case, such as "BarGradual"; other keys ignore that
// array.
MyUI parseEntry(const QString& key, const PropertyList& entry) {
    MyUI record;
    if (auto value = wholeNumber(entry.get("red"))) record.red = *value;
    if (auto value = wholeNumber(entry.get("green"))) record.green = *value;
    if (auto value = wholeNumber(entry.get("blue"))) record.blue = *value;
    if (auto value = number(entry.get("alpha"))) record.alpha = *value;
    if (auto value = number(entry.get("size"))) record.size = *value;
    if (auto value = text(entry.get("weight"))) record.weight = *value;
    if (auto value = text(entry.get("name"))) record.name = *value;
    const PropertyList* colors = entry.get("colors");
    if (key.toLower().contains(QStringLiteral("gradual")) && colors && colors->array()) {
        for (const PropertyList& stop : *colors->array()) {
            if (!stop.isDictionary()) continue;
            // A missing component is 0, so a stop without "alpha" is transparent.
            record.gradual.push_back({wholeNumber(stop.get("red")).value_or(0), wholeNumber(stop.get("green")).value_or(0),
                                      wholeNumber(stop.get("blue")).value_or(0), number(stop.get("alpha")).value_or(0)});
        }
    }
    return record;
}


}  // namespace

// A function-local static, built on first use; C++ makes that first construction happen once even
// when threads race.
UIInfo& UIInfo::defaults() {
    static UIInfo instance;
    return instance;
}

QString UIInfo::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

void UIInfo::setMode(const QString& mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

// An empty root dictionary gives an empty table, not nothing; only a non-dictionary root gives
// nothing.
std::optional<StyleTable> UIInfo::parseTable(const PropertyList& root) {
    const auto* dictionary = root.dictionary();
    if (!dictionary) return std::nullopt;
    StyleTable table;
    for (const auto& [name, entry] : *dictionary) {
        // An entry that is no dictionary is malformed; it is left out, so its key reads as absent.
        if (!entry.isDictionary()) continue;
        const QString key = QString::fromStdString(name);
        table.emplace(key, parseEntry(key, entry));
    }
    return table;
}

// With an Info entry "File Name" of "Foo", the resource looked up is "FooUI" of type plist.
std::optional<std::string> UIInfo::locateFile() {
    const Bundle bundle = Bundle::main();
    const auto fileName = bundle.infoString("File Name");
    if (!fileName) return std::nullopt;
    return bundle.resourcePath(*fileName + "UI", "plist");
}

// Dropping the table forces the next AllUIs past the fast path, so a gate opened under the old
// clock is not trusted.
void UIInfo::setClockForTesting(Clock clock) {
    std::lock_guard lock(mutex_);
    gate_.setClock(std::move(clock));
    cachedTable_.reset();
}

std::shared_ptr<const StyleTable> UIInfo::AllUIs() {
    RecheckGate::Moment moment;
    {
        std::lock_guard lock(mutex_);
        moment = gate_.now();
        // Fast path: while the gate holds, a cached table is returned with no file system call.
        if (cachedTable_ && gate_.holds(moment)) return cachedTable_;
    }
    // Locating and stamping run without the lock, so file system calls do not block other lookups;
    // a thread that reaches the lock second finds the same path and stamp and takes the cached
    // table.
    const auto path = locateFile();
    const std::string stamp = path ? fileChangeStamp(*path) : std::string();
    std::lock_guard lock(mutex_);
    // Clearing the cache means the fast path never returns until a later lookup succeeds.
    const auto fail = [this](const std::string& error) {
        // Logged once per failure, not at each of the many lookups that follow it.
        if (error != lastError_) LOG_ERROR_AT("AllUIs", "{}", error);
        lastError_ = error;
        cachedPath_.clear();
        cachedStamp_.clear();
        cachedTable_.reset();
        return std::shared_ptr<const StyleTable>();
    };
    // An empty stamp counts as a missing file.
    if (!path || stamp.empty()) return fail("No such file or directory: " + path.value_or("nil"));
    // The gate is restarted only once the file exists, so a missing file is looked for on each
    // call.
    gate_.looked(moment);
    // Same path and stamp: the parse is skipped.
    if (cachedTable_ && *path == cachedPath_ && stamp == cachedStamp_) return cachedTable_;
    const auto root = PropertyList::readFile(*path);
    auto table = root ? parseTable(*root) : std::nullopt;
    // Covers both an unreadable file and a root that is no dictionary.
    if (!table) return fail("Fail to get UIDict");
    lastError_.clear();
    cachedPath_ = *path;
    cachedStamp_ = stamp;
    // Callers holding the old table keep it alive after it is replaced here.
    cachedTable_ = std::make_shared<const StyleTable>(std::move(*table));
    return cachedTable_;
}

MyUI UIInfo::nsMyUI(const QString& key) {
    return record(key, mode() == QStringLiteral("Dark"));
}

// With key "Title" and dark true, "TitleDark" is tried first, then "Title"; no table or no key
// gives a default MyUI.
MyUI UIInfo::record(const QString& key, bool dark) {
    const auto table = AllUIs();
    if (!table) return MyUI();
    if (dark) {
        if (auto dark = table->find(key + QStringLiteral("Dark")); dark != table->end()) return dark->second;
    }
    auto found = table->find(key);
    return found != table->end() ? found->second : MyUI();
}

// Each key is resolved separately under the current mode; the gradient stops of neither record are
// copied.
MyUI UIInfo::nsMyUI(const QString& font, const QString& color) {
    const MyUI fontRecord = nsMyUI(font);
    const MyUI colorRecord = nsMyUI(color);
    MyUI result;
    result.name = fontRecord.name;
    result.size = fontRecord.size;
    result.weight = fontRecord.weight;
    result.red = colorRecord.red;
    result.green = colorRecord.green;
    result.blue = colorRecord.blue;
    result.alpha = colorRecord.alpha;
    return result;
}

QColor UIInfo::nsColor(const QString& key, double alpha) {
    const MyUI record = nsMyUI(key);
    return alpha == -1 ? record.color() : record.color(alpha);
}

QColor UIInfo::nsFontColor(const QString& key) {
    return nsColor(key, -1);
}

QFont UIInfo::nsFont(const QString& key) {
    return nsMyUI(key).font();
}

QList<QColor> UIInfo::nsColors(const QString& key) {
    return nsMyUI(key).gradientColors();
}

// Same result as nsColors.
QList<QColor> UIInfo::nsGradualColor(const QString& key) {
    return nsColors(key);
}
