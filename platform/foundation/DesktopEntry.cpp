/*
 * Reads and edits freedesktop desktop entries as line-based text. parse opens a Group at each
 * "[Name]" header and appends "Key=Value" pairs to the current group in file order, dropping lines
 * that come before the first header. Lookups scan groups and entries linearly, so the first group
 * and the first key of a name win. Values stay raw until localizedValue or execProgram decodes
 * their escapes. withValue works on the original text, not on a parsed entry, so it can rewrite or
 * insert a single line and leave every other line as written.
 */
#include "platform/foundation/DesktopEntry.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/foundation/AtomicFile.h"

namespace platform::foundation {

namespace {

// Strips spaces and tabs from the start, and spaces, tabs and '\r' from the end, so CRLF lines
// parse like LF lines. For a line of only "\r", begin is 0 and end is npos, and npos - 0 + 1 wraps
// to 0, so the result is still empty.
std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Empty lines between newlines are kept, but a final newline adds no trailing empty line: "a\n\nb"
// gives "a", "", "b", while "a\n" gives only "a". withValue restores that final newline through
// endsWithNewline.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// "[Name]" gives Name.
std::optional<std::string> groupHeader(const std::string& line) {
    const std::string trimmed = trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
    return trimmed.substr(1, trimmed.size() - 2);
}

// "Key = Value" gives (Key, Value); comments and blank lines give nothing.
std::optional<std::pair<std::string, std::string>> keyValue(const std::string& line) {
    const std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
    // The split is at the first '=', so a value may itself contain '='.
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return std::make_pair(trim(trimmed.substr(0, equals)), trim(trimmed.substr(equals + 1)));
}

// A lone backslash at the very end is kept. An unknown escape keeps both characters ("\q" stays
// "\q"), and "a\sb" gives "a b".
std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] != '\\' || k + 1 == value.size()) {
            out += value[k];
            continue;
        }
        // The pre-increment consumes the escaped character, so the loop resumes after it.
        switch (value[++k]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += value[k]; break;
        }
    }
    return out;
}

// The locale suffixes to try, most specific first.
std::vector<std::string> localeCandidates() {
    // The first variable that is set and non-empty wins, so an empty LC_ALL falls through to
    // LC_MESSAGES.
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    // With no locale, or with C or POSIX, there are no candidates and localizedValue reads only
    // the plain key.
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string modifier;
    // The modifier keeps its '@' and the country keeps its '_', and the codeset after '.' is
    // dropped, so plain concatenation rebuilds suffixes such as "de_DE@euro".
    if (const auto at = locale.find('@'); at != std::string::npos) {
        modifier = locale.substr(at);
        locale.erase(at);
    }
    if (const auto dot = locale.find('.'); dot != std::string::npos) locale.erase(dot);
    std::string language = locale;
    std::string country;
    if (const auto underscore = locale.find('_'); underscore != std::string::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore);
    }
    std::vector<std::string> candidates;
    if (!country.empty() && !modifier.empty()) candidates.push_back(language + country + modifier);
    if (!country.empty()) candidates.push_back(language + country);
    if (!modifier.empty()) candidates.push_back(language + modifier);
    candidates.push_back(language);
    return candidates;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::read(const std::string& path) {
    struct stat info {};
    // lstat rather than stat makes a symlink fail S_ISREG, which gives nothing.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string text;
    if (!readWholeFile(path, text)) return std::nullopt;
    return parse(text);
}

DesktopEntry DesktopEntry::parse(const std::string& text) {
    DesktopEntry entry;
    // Stays null until the first header, so key lines before any group are ignored.
    Group* current = nullptr;
    for (const std::string& line : splitLines(text)) {
        if (auto header = groupHeader(line)) {
            entry.groups_.push_back({*header, {}});
            // groups_ is only ever grown by this push_back, and the pointer is refreshed right
            // after it, so a reallocation never leaves it dangling.
            current = &entry.groups_.back();
            continue;
        }
        if (current == nullptr) continue;
        if (auto pair = keyValue(line)) current->entries.push_back(std::move(*pair));
    }
    return entry;
}

const DesktopEntry::Group* DesktopEntry::group(const std::string& name) const {
    // The first group of a name counts, as for keys.
    for (const Group& candidate : groups_)
        if (candidate.name == name) return &candidate;
    return nullptr;
}

// Returns the first matching key of the first group with that name, without decoding escapes.
std::optional<std::string> DesktopEntry::value(const std::string& key, const std::string& groupName) const {
    const Group* found = group(groupName);
    if (found == nullptr) return std::nullopt;
    for (const auto& [name, value] : found->entries)
        if (name == key) return value;
    return std::nullopt;
}

// Each candidate is tried as the exact suffix "key[locale]", in order from most to least specific.
// Only the value that is found gets unescaped.
std::optional<std::string> DesktopEntry::localizedValue(const std::string& key, const std::string& groupName) const {
    for (const std::string& locale : localeCandidates()) {
        if (auto found = value(key + "[" + locale + "]", groupName)) return unescape(*found);
    }
    if (auto found = value(key, groupName)) return unescape(*found);
    return std::nullopt;
}

bool DesktopEntry::boolean(const std::string& key, const std::string& groupName) const {
    const auto found = value(key, groupName);
    // The match is exact and case-sensitive, so "True" or "yes" gives false.
    return found && (*found == "true" || *found == "1");
}

std::optional<std::string> DesktopEntry::execProgram() const {
    const auto exec = value("Exec");
    if (!exec) return std::nullopt;
    // String escapes are decoded first and the Exec quoting is applied second. An Exec value that
    // is empty or blank yields no fields and so gives nothing.
    const std::vector<std::string> fields = splitExec(unescape(*exec));
    if (fields.empty()) return std::nullopt;
    return fields.front();
}

// Fields split on spaces and tabs outside quotes. A quote also glues onto the text next to it: a"b
// c"d gives the single field "ab cd". A backslash is literal outside quotes and escapes the next
// character inside them. "" gives an empty field, because the quote already marks a field. An
// unclosed quote runs to the end of the value.
std::vector<std::string> DesktopEntry::splitExec(const std::string& exec) {
    std::vector<std::string> fields;
    std::string field;
    bool inField = false;
    bool quoted = false;
    for (std::size_t k = 0; k < exec.size(); ++k) {
        const char c = exec[k];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && k + 1 < exec.size()) {
                field += exec[++k];
            } else {
                field += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inField) fields.push_back(std::move(field));
            field.clear();
            inField = false;
            continue;
        }
        inField = true;
        if (c == '"') {
            quoted = true;
        } else {
            field += c;
        }
    }
    if (inField) fields.push_back(std::move(field));
    return fields;
}

// Trailing slashes of the folder are dropped, except for a lone "/". The prefix test needs a '/'
// right after the folder, so "/apps2/x" does not count as inside "/apps". A path outside the
// folder is used whole, so "/opt/x.desktop" becomes "-opt-x.desktop".
std::string DesktopEntry::desktopFileID(const std::string& applicationsFolder, const std::string& path) {
    std::string folder = applicationsFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string relative = path;
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
        relative = path.substr(folder.size() + 1);
    for (char& c : relative)
        if (c == '/') c = '-';
    return relative;
}

std::string DesktopEntry::withValue(const std::string& text, const std::string& groupName, const std::string& key,
                                    const std::string& value) {
    const std::string newLine = key + "=" + value;
    std::vector<std::string> lines = splitLines(text);
    // splitLines drops the final newline, so it is noted here and re-added when the lines are
    // joined.
    const bool endsWithNewline = !text.empty() && text.back() == '\n';
    bool inGroup = false;
    bool groupSeen = false;
    std::optional<std::size_t> lastOfGroup;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Only the first group named groupName is edited: groupSeen keeps later groups of that
        // name from matching, and the next header after it ends the scan.
        if (auto header = groupHeader(lines[k])) {
            if (inGroup) break;
            inGroup = !groupSeen && *header == groupName;
            groupSeen = groupSeen || inGroup;
            // Starting at the header means a key added to an empty group goes right after its
            // header.
            if (inGroup) lastOfGroup = k;
            continue;
        }
        if (!inGroup) continue;
        // Keys are compared after trimming, so "Key = v" matches and is rewritten as "Key=value".
        // The value is written as given, without escaping.
        if (auto pair = keyValue(lines[k]); pair && pair->first == key) {
            lines[k] = newLine;
            std::string out;
            for (std::size_t m = 0; m < lines.size(); ++m) {
                out += lines[m];
                if (m + 1 < lines.size() || endsWithNewline) out += '\n';
            }
            return out;
        }
        // Tracks the last non-blank line, comments included, so an inserted key lands before the
        // blank lines that separate groups.
        if (!trim(lines[k]).empty()) lastOfGroup = k;
    }
    // No group of that name exists, so one is appended, after a newline is added if the text lacks
    // one.
    if (!lastOfGroup) {
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + "[" + groupName + "]\n" + newLine + "\n";
    }
    // For "[A]\nX=1\n\n[B]\n", setting Y=2 in A gives lastOfGroup 1 and the result
    // "[A]\nX=1\nY=2\n\n[B]\n".
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastOfGroup + 1), newLine);
    std::string out;
    for (std::size_t m = 0; m < lines.size(); ++m) {
        out += lines[m];
        if (m + 1 < lines.size() || endsWithNewline) out += '\n';
    }
    return out;
}

}  // namespace platform::foundation
