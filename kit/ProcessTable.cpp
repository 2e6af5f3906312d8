/*
 * Reads processes from a /proc-style tree under root_. pids() lists the numeric folder names.
 * read() parses a folder's stat file with parseStat(), adds the folder owner's uid and the exe
 * link, and optionally the NUL-separated cmdline and environ. list() filters by owner before
 * reading, and isRunning() compares a fresh start time to tell a process apart from a later one
 * that reuses its PID. Nothing is cached, so every call reads the files again.
 */
#include "kit/ProcessTable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kit {

namespace {

// The suffix the kernel appends to an exe link whose file was deleted or replaced.
constexpr std::string_view kDeleted = " (deleted)";

// Binary mode keeps NUL bytes, which cmdline and environ use as separators; false only when the
// file cannot be opened.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

// "a\0b\0" gives {"a","b"}: the loop ends once `from` passes the last NUL, so a trailing NUL adds
// no empty part, while two NULs in a row give an empty string between them. Empty text gives no
// parts.
std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\0', from);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        parts.emplace_back(text, from, stop - from);
        from = stop + 1;
    }
    return parts;
}

// The whole string must be a base-10 number: "12" gives 12, while "12x", "" or a value out of
// range give nothing. errno is cleared first because strtoll only sets it on failure.
std::optional<long long> parseNumber(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ProcessEntry> ProcessTable::parseStat(const std::string& text) {
    // The command name may itself hold ")", so the last one closes it. In "42 (a) b) S 1 ..." the
    // name is "a) b" and the fields start at "S".
    const std::size_t close = text.rfind(')');
    const std::size_t open = text.find('(');
    if (close == std::string::npos || open == std::string::npos || open > close) {
        return std::nullopt;
    }
    ProcessEntry entry;
    // The PID is the text before "(", less one separating blank: "42 (sh)" gives "42". Any other
    // extra character makes parseNumber fail.
    const auto pid = parseNumber(text.substr(0, open - (open > 0 && text[open - 1] == ' ' ? 1 : 0)));
    if (!pid) {
        return std::nullopt;
    }
    entry.pid = static_cast<pid_t>(*pid);
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;  // fields[0] is field 3 (state)
    std::string field;
    while (rest >> field) {
        fields.push_back(field);
    }
    // fields[1] is field 4 (the parent PID) and fields[19] is field 22 (the start time), so fewer
    // than 20 fields cannot be used; a state longer than one character also rejects the line.
    if (fields.size() < 20 || fields[0].size() != 1) {
        return std::nullopt;
    }
    const auto parent = parseNumber(fields[1]);
    const auto start = parseNumber(fields[19]);
    if (!parent || !start || *start < 0) {
        return std::nullopt;
    }
    entry.state = fields[0][0];
    entry.parentPid = static_cast<pid_t>(*parent);
    entry.startTime = static_cast<std::uint64_t>(*start);
    return entry;
}

std::optional<ProcessEntry> ProcessTable::read(pid_t pid) const {
    return read(pid, true);
}

std::optional<ProcessEntry> ProcessTable::read(pid_t pid, bool withArguments) const {
    const std::string folder = root_ + "/" + std::to_string(pid);
    std::string stat;
    if (!readFile(folder + "/stat", stat)) {
        return std::nullopt;
    }
    auto entry = parseStat(stat);
    // The stat file must name the folder's own PID.
    if (!entry || entry->pid != pid) {
        return std::nullopt;
    }
    // The uid is the owner of the process folder, taken with stat().
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    entry->uid = info.st_uid;
    entry->executable = executableOf(pid);
    if (!withArguments) {
        return entry;
    }
    std::string text;
    // An unreadable cmdline or environ leaves its vector empty instead of failing the whole read.
    if (readFile(folder + "/cmdline", text)) {
        entry->arguments = splitNul(text);
    }
    if (readFile(folder + "/environ", text)) {
        entry->environment = splitNul(text);
    }
    return entry;
}

std::vector<pid_t> ProcessTable::pids() const {
    std::vector<pid_t> pids;
    // An unopenable root gives an empty list. Names that are not numbers (such as "self") or are
    // not positive are skipped, and the result is sorted because readdir order is unspecified.
    if (DIR* dir = ::opendir(root_.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            const auto pid = parseNumber(item->d_name);
            if (pid && *pid > 0) {
                pids.push_back(static_cast<pid_t>(*pid));
            }
        }
        ::closedir(dir);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::string ProcessTable::executableOf(pid_t pid) const {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length; failure (-1)
    // or an empty link gives "".
    const ssize_t length = ::readlink((root_ + "/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    std::string executable(buffer, static_cast<std::size_t>(length));
    // A program upgraded while it runs still is that program.
    if (executable.size() > kDeleted.size() &&
        executable.compare(executable.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        executable.resize(executable.size() - kDeleted.size());
    }
    return executable;
}

std::vector<ProcessEntry> ProcessTable::list(uid_t uid) const {
    std::vector<ProcessEntry> entries;
    for (const pid_t pid : pids()) {
        struct stat info {};
        const std::string folder = root_ + "/" + std::to_string(pid);
        // The owner is checked on the folder before parsing, so other users' processes are never
        // read. read() stats the folder again, so a process that ends in between simply drops out.
        if (::stat(folder.c_str(), &info) != 0 || info.st_uid != uid) {
            continue;
        }
        if (auto entry = read(pid, false)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// A later process reusing the PID starts later, so only an equal start time means the same
// process; a zombie ('Z') or dead ('X') state counts as not running.
bool ProcessTable::isRunning(pid_t pid, std::uint64_t startTime) const {
    const auto entry = read(pid);
    return entry && !entry->hasEnded() && entry->startTime == startTime;
}

}  // namespace kit
