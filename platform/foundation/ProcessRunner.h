#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::foundation {

struct ProcessResult {
    bool launched = false;
    int launchError = 0;  // errno of a failed launch (ENOENT for a missing executable)
    int exitCode = -1;    // -1 unless the child exited normally
    int signal = 0;       // the signal that ended the child, 0 otherwise
    std::string standardOutput;
    std::string standardError;

    bool exitedNormally() const { return launched && signal == 0 && exitCode >= 0; }
    bool succeeded() const { return exitedNormally() && exitCode == 0; }
};

struct ProcessOptions {
    // Replaces the whole environment when set; the caller's environment otherwise.
    std::optional<std::map<std::string, std::string>> environment;
    std::string workingDirectory;  // empty: the caller's
    bool inheritStandardInput = false;  // otherwise /dev/null
    // Called on the reading thread with each piece of output as it arrives.
    std::function<void(std::string_view)> onStandardOutput;
    std::function<void(std::string_view)> onStandardError;
};

// Runs one child process from an argument vector (posix_spawn, never a shell). Standard output and
// standard error are read on threads of their own while the child runs, so any amount of output
// is taken; the child is reaped by a waiter thread. A missing executable is a result, not a crash.
class ProcessRunner {
public:
    using OutputHandler = std::function<void(std::string_view)>;

    using Options = ProcessOptions;

    // `executable` is a path; a name without "/" is looked up in PATH.
    ProcessRunner(std::string executable, std::vector<std::string> arguments, Options options = {});
    // A child still running is killed (SIGKILL to its process group) and reaped.
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // False when the child could not be started; waitUntilExit() then gives the launch error.
    bool launch();
    // Blocks until the child has exited and both output streams reached their end.
    ProcessResult waitUntilExit();
    bool isRunning() const;
    pid_t processIdentifier() const { return pid_; }

    // Asks the child's process group to stop: SIGINT now, SIGTERM after `grace` if it still runs,
    // SIGKILL after another `grace`. Returns at once; may be called from any thread, also from
    // an output handler, and more than once.
    void interrupt(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

    // The caller's environment as a map.
    static std::map<std::string, std::string> currentEnvironment();
    // Launches, waits and returns everything.
    static ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                             Options options = {});

private:
    void waitForChild();
    void escalate(std::chrono::milliseconds grace);
    void signalGroup(int signal);  // caller holds mutex_

    std::string executable_;
    std::vector<std::string> arguments_;
    Options options_;

    pid_t pid_ = -1;
    ProcessResult result_;
    std::thread outputReader_;
    std::thread errorReader_;
    std::thread waiter_;
    std::thread escalator_;

    mutable std::mutex mutex_;  // guards exited_, interrupting_, result_ exit fields
    std::condition_variable exitedCondition_;
    bool exited_ = false;
    bool interrupting_ = false;
    bool waited_ = false;
};

}  // namespace platform::foundation
