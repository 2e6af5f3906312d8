#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// What the process table (a /proc tree) says about one process. Read fresh on every call: nothing
// is cached, so a PID that has been reused shows another start time.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parentPid = 0;
    char state = '?';            // field 3 of stat: 'Z' zombie, 'X' dead
    std::uint64_t startTime = 0; // field 22 of stat, clock ticks after boot
    uid_t uid = 0;               // owner of the process folder
    std::string executable;      // the exe link, without a " (deleted)" suffix
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // empty when it cannot be read

    bool hasEnded() const { return state == 'Z' || state == 'X'; }
};

class ProcessTable {
public:
    // `root` is the /proc tree (tests give a fixture).
    explicit ProcessTable(std::string root = "/proc") : root_(std::move(root)) {}

    // Nothing when the process is gone or its stat cannot be parsed.
    std::optional<ProcessEntry> read(pid_t pid) const;
    // Every process owned by `uid`, by rising PID; arguments and environment are left empty (read()
    // gives them for the few that matter).
    std::vector<ProcessEntry> list(uid_t uid) const;
    // Every PID of the table, rising.
    std::vector<pid_t> pids() const;
    // The exe link of `pid` without a " (deleted)" suffix; "" when it cannot be read (another
    // user's process, a kernel thread, a process gone).
    std::string executableOf(pid_t pid) const;
    // Whether `pid` still runs as the process that started at `startTime` (absent, zombie or a
    // reused PID: no).
    bool isRunning(pid_t pid, std::uint64_t startTime) const;

    // The stat fields after the command name: the name may hold blanks and ")", so parsing starts
    // after the last ")". Nothing when the text is short of field 22.
    static std::optional<ProcessEntry> parseStat(const std::string& text);

    const std::string& root() const { return root_; }

private:
    std::optional<ProcessEntry> read(pid_t pid, bool withArguments) const;

    std::string root_;
};

}  // namespace kit
