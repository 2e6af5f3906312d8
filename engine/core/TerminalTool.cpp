/*
 * Runs external tools through ProcessRunner and hands their standard output either straight back
 * to the caller or to a `finish` callback on a serial queue. Both realTimeRunTerminal variants go
 * through collect, which launches the tool, blocks until it exits and passes the output to
 * deliver. The class variant adds a stop check that polls the feature's suspend state each time
 * output arrives. A shared Run record links the output callback with the waiting thread, and its
 * atomic `stopped` flag lets only one of the early stop or the normal exit deliver.
 */
#include "engine/core/TerminalTool.h"

#include <memory>

#include "engine/core/StringExtension.h"
#include "engine/core/SuperScanService.h"
#include "platform/foundation/ProcessRunner.h"

namespace kelvra {

namespace {

using platform::foundation::ProcessRunner;
using threadloom::SerialGCDService;

// Calls `finish` on the queue under the mutex; if the mutex cannot be had at all, still once, on the
// queue without it, so the caller's run always completes.
void deliver(SerialGCDService& thread, const TerminalUtils::Finish& finish, std::string output) {
    // Both blocks below capture the same heap text and flag, so whichever of them runs sees one
    // shared state.
    auto text = std::make_shared<std::string>(std::move(output));
    // Set by the main block, so the error block calls `finish` only when the main block never ran,
    // keeping delivery to one call.
    auto delivered = std::make_shared<bool>(false);
    thread.globalWaitLockSafetyRun(
        [finish, text, delivered] {
            *delivered = true;
            finish(*text);
        },
        [finish, text, delivered](SerialGCDService::THREADRUNERROR) {
            if (!*delivered) finish(*text);
        });
}

// One collecting run. `stopRequested` is asked each time output arrives; the first yes interrupts the
// tool and delivers "" at once, and the exit then delivers nothing.
void collect(const std::string& launchPath, const std::vector<std::string>& arguments, SerialGCDService& thread,
             const TerminalUtils::Finish& finish, const std::function<bool()>& stopRequested,
             std::chrono::milliseconds grace) {
    // `runner` is non-null only between launch and the end of the wait, so the output callback
    // never interrupts a runner that is not yet set or is already gone from this stack frame.
    struct Run {
        std::atomic<ProcessRunner*> runner{nullptr};
        std::atomic<bool> stopped{false};
    };
    auto run = std::make_shared<Run>();
    ProcessRunner::Options options;
    if (stopRequested) {
        options.onStandardOutput = [run, stopRequested, grace, &thread, finish](std::string_view) {
            // A plain load skips asking `stopRequested` once the run is stopped.
            if (run->stopped.load() || !stopRequested()) return;
            // The exchange lets only the first of several concurrent output callbacks, or the exit
            // path, win.
            if (run->stopped.exchange(true)) return;
            if (ProcessRunner* runner = run->runner.load()) runner->interrupt(grace);
            // Delivers "" at once, before the tool has exited.
            deliver(thread, finish, std::string());
        };
    }
    ProcessRunner runner(launchPath, arguments, std::move(options));
    run->runner = &runner;
    runner.launch();
    const auto result = runner.waitUntilExit();
    run->runner = nullptr;
    // True here means a stop already delivered "", so the exit delivers nothing; otherwise this
    // marks the run as done.
    if (run->stopped.exchange(true)) return;
    // Output that is not valid UTF-8 becomes "" here, unlike runTerminal, which returns "Error".
    deliver(thread, finish, isValidUTF8(result.standardOutput) ? result.standardOutput : std::string());
}

}  // namespace

std::string TerminalUtils::runTerminal(const std::string& launchPath, const std::vector<std::string>& arguments) {
    const auto result = ProcessRunner::run(launchPath, arguments);
    // A tool that cannot be launched yields "", which keeps it apart from "Error" for output that
    // is not UTF-8.
    if (!result.launched) return std::string();
    return isValidUTF8(result.standardOutput) ? result.standardOutput : "Error";
}

void TerminalUtils::realTimeRunTerminal(const std::string& launchPath, const std::vector<std::string>& arguments,
                                        SerialGCDService& thread, Finish finish) {
    // With no stop predicate, no output callback is installed and the grace time is never used.
    collect(launchPath, arguments, thread, finish, nullptr, std::chrono::milliseconds(0));
}

std::string TerminalUtilsClass::runTerminal(const std::string& launchPath,
                                            const std::vector<std::string>& arguments) const {
    return TerminalUtils::runTerminal(launchPath, arguments);
}

void TerminalUtilsClass::realTimeRunTerminal(const std::string& launchPath, const std::vector<std::string>& arguments,
                                             SerialGCDService& thread, TerminalUtils::Finish finish) const {
    // Captured by value, so a later setFeatureIndex does not change which feature this running
    // tool polls.
    const long featureIndex = featureIndex_;
    collect(launchPath, arguments, thread, finish, [featureIndex] { return SuperScanService::isSuspended(featureIndex); },
            interruptGrace_);
}

}  // namespace kelvra
