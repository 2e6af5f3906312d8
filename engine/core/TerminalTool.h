#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "threading/SerialGCDService.h"

namespace kelvra {

// Runs system tools as child processes (argument vectors, never a shell) and hands back their
// standard output. Both operations block the calling thread for the tool's whole run: call them from
// background jobs. Standard error is never part of the result.
class TerminalUtils {
public:
    using Finish = std::function<void(const std::string& output)>;

    // The whole output once the tool has exited, decoded as UTF-8; "Error" when it is not UTF-8, ""
    // when the tool cannot be started.
    static std::string runTerminal(const std::string& launchPath, const std::vector<std::string>& arguments);

    // Collects the output while the tool runs and returns once it has exited. Calls `finish` exactly
    // once, on `thread`'s queue inside a waiting guarded run (its mutex held), with the whole output,
    // or "" when it is not UTF-8 or the tool cannot be started. `finish` may run shortly before or
    // after this returns.
    static void realTimeRunTerminal(const std::string& launchPath, const std::vector<std::string>& arguments,
                                    threadloom::SerialGCDService& thread, Finish finish);
};

// The same operations for the scan of one feature: when that feature's scan state is suspend, a running
// collecting tool is interrupted (SIGINT, then SIGTERM and SIGKILL after the grace time) and reaped,
// and `finish` gets "" at once, still exactly once.
class TerminalUtilsClass {
public:
    explicit TerminalUtilsClass(long featureIndex) : featureIndex_(featureIndex) {}

    long featureIndex() const noexcept { return featureIndex_; }
    void setFeatureIndex(long featureIndex) noexcept { featureIndex_ = featureIndex; }
    // Time a stopped tool gets after each signal before the next, stronger one.
    void setInterruptGrace(std::chrono::milliseconds grace) noexcept { interruptGrace_ = grace; }

    std::string runTerminal(const std::string& launchPath, const std::vector<std::string>& arguments) const;
    // As TerminalUtils::realTimeRunTerminal; the stop is checked each time output arrives.
    void realTimeRunTerminal(const std::string& launchPath, const std::vector<std::string>& arguments,
                             threadloom::SerialGCDService& thread, TerminalUtils::Finish finish) const;

private:
    long featureIndex_;
    std::chrono::milliseconds interruptGrace_{2000};
};

}  // namespace kelvra
