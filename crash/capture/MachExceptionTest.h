#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace crashwell {

// What one installation prepared for the moment of the fault (defined with the handler).
struct Watch;

// Watches the thread that installs it for a fatal fault and then starts the upload tool with the
// report values. Linux has no thread exception port: the faults arrive as signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGTRAP, SIGABRT) handled on an alternate stack of the watched thread, which writes
// a crash report, wakes a watcher thread that starts the tool, waits for it within a bound and then
// lets the process end by its own signal. The tool is started at most once per process.
class MachExceptionTest {
public:
    // Each value may be absent; the tool's argument list then ends before it.
    MachExceptionTest(const std::optional<std::string>& programeName,
                      const std::optional<std::string>& version, const std::optional<std::string>& userID,
                      const std::optional<std::string>& deviceName,
                      const std::optional<std::string>& systemVersion,
                      const std::optional<std::string>& programepath);

    // The launch values by the keys "programe_name", "prouct_version", "system_version", "userID",
    // "deviceName", "programepath"; "content" is always "error code".
    std::map<std::string, std::string> reportSet;

    // Watches the calling thread. 0 installed; 1 the alternate stack or the wake-up pipes could not
    // be made; 2 the stack could not be set or the watcher thread not started; 3 the signal actions
    // could not be installed. Each failure prints the message of its step to standard output.
    int32_t catchMACHExceptions();

    // The watcher thread: waits to be woken by a fault, then starts the tool (`runApp`) and answers.
    static void* exc_handler(void* watch);

    // Starts the upload tool with the values prepared at installation, in a session of its own, its
    // standard streams on /dev/null and no other descriptor; does not wait for it.
    static void runApp(const Watch& watch);

    // How long a faulting thread waits for the watcher's answer before the process ends.
    static void setAnswerLimit(std::chrono::milliseconds limit);
};

}  // namespace crashwell
