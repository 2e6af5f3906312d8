/*
 * Checks the two ways of running an external program through TerminalUtils: runTerminal returns
 * the whole output as text, while realTimeRunTerminal hands the collected output to a finish
 * callback later, through a SerialGCDService queue. Each test writes small shell scripts into a
 * temporary folder and runs them as the program. Finishes records each finish call under its own
 * mutex, so a test can wait for the first call and then confirm no second one followed. The
 * TerminalUtilsClass tests tie a run to a scan id whose status SuperScanService holds: suspending
 * that scan must end a running script, and an unrelated scan's status must not.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "TempDir.h"
#include "engine/core/SuperScanService.h"
#include "engine/core/TerminalTool.h"

using kelvra::TerminalUtils;
using kelvra::TerminalUtilsClass;
using threadloom::SerialGCDService;

namespace {

// Stand-ins for system tools: small scripts written into the test's folder.
std::string tool(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
    // TempDir writes the script as a plain file, so it is made executable before the path is
    // handed back to be run directly.
    const auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
}

// Every `finish` call a run makes, with the queue's mutex state checked inside it.
struct Finishes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> outputs;

    // The callback captures this, so a Finishes object must outlive every run that was given its
    // callback.
    TerminalUtils::Finish callback() {
        return [this](const std::string& output) {
            std::lock_guard<std::mutex> lock(mutex);
            outputs.push_back(output);
            changed.notify_all();
        };
    }
    // Returns false if fewer than count calls arrive within ten seconds, which turns a hang into a
    // failed assertion.
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return outputs.size() >= count; });
    }
    // Gives a late second call the chance to show up before the count is checked.
    std::vector<std::string> settled(SerialGCDService& queue) {
        // The empty block goes through the queue with the sync call, so a finish queued ahead of
        // it has already been recorded when outputs is copied.
        queue.syncVariableSafetyRun([] {}, true);
        std::lock_guard<std::mutex> lock(mutex);
        return outputs;
    }
};

using kelvra::SuperScanService;

}  // namespace

TEST(TerminalUtils, OutputOfToolsAsTextForBothOperations) {
    testsupport::TempDir dir;
    std::string large;
    // Each line is 20 fixed characters, up to six digits and a line break, so the 200000 lines
    // come to roughly five megabytes.
    for (int i = 0; i < 200000; ++i) large += "/Users/someone/file-" + std::to_string(i) + "\n";
    dir.write("large.txt", large);
    struct Case {
        const char* what;
        std::string body;
        std::string whole, collected;
    };
    // whole is what runTerminal must return and collected is what the one finish call must
    // receive; the two differ only for output that is not UTF-8.
    const std::vector<Case> cases{
        {"silent", "exit 0", "", ""},
        {"trailing line break kept", "printf 'one\\ntwo\\n'", "one\ntwo\n", "one\ntwo\n"},
        {"several megabytes", "cat '" + (dir.path() / "large.txt").string() + "'", large, large},
        {"not UTF-8", "printf 'ok\\377'", "Error", ""},
        {"standard error only", "echo problem >&2; exit 3", "", ""},
        {"arguments are not reparsed by a shell", "printf '%s|' \"$@\"", "a b|;echo x|$HOME|", "a b|;echo x|$HOME|"},
    };
    SerialGCDService queue(SerialGCDService::GCDQOS::Default);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tool(dir, "tool.sh", c.body);
        // printf '%s|' prints each argument followed by a bar, so output equal to the arguments
        // shows that the space, the semicolon and $HOME all reached the script unchanged.
        const std::vector<std::string> args{"a b", ";echo x", "$HOME"};
        EXPECT_EQ(TerminalUtils::runTerminal(path, args), c.whole);
        Finishes finishes;
        TerminalUtils::realTimeRunTerminal(path, args, queue, finishes.callback());
        ASSERT_TRUE(finishes.waitFor(1));
        // A one-element vector also checks that the finish came exactly once.
        EXPECT_EQ(finishes.settled(queue), std::vector<std::string>{c.collected});
    }
}

TEST(TerminalUtils, MissingToolGivesEmptyTextAndOneFinish) {
    SerialGCDService queue(SerialGCDService::GCDQOS::Default);
    // A program that cannot be started yields empty text from runTerminal and exactly one empty
    // finish, not a missing call.
    EXPECT_EQ(TerminalUtils::runTerminal("/nonexistent/mdfind", {"x"}), "");
    Finishes finishes;
    TerminalUtils::realTimeRunTerminal("/nonexistent/mdfind", {"x"}, queue, finishes.callback());
    ASSERT_TRUE(finishes.waitFor(1));
    EXPECT_EQ(finishes.settled(queue), std::vector<std::string>{""});
}

TEST(TerminalUtils, FinishRunsWithTheQueuesMutexHeld) {
    testsupport::TempDir dir;
    SerialGCDService queue(SerialGCDService::GCDQOS::Default);
    std::atomic<bool> secondRunRefused{false};
    Finishes finishes;
    auto record = finishes.callback();
    TerminalUtils::realTimeRunTerminal(tool(dir, "t.sh", "echo hi"), {}, queue, [&](const std::string& output) {
        // threadTryRun is tried from inside the finish; the test expects it to be refused there,
        // which is how it shows that finish runs with the queue's mutex held.
        queue.safefyThread()->threadTryRun([] {}, [&](SerialGCDService::THREADRUNERROR) { secondRunRefused = true; });
        record(output);
    });
    ASSERT_TRUE(finishes.waitFor(1));
    EXPECT_TRUE(secondRunRefused.load());
}

TEST(TerminalUtilsClass, StoppedScanInterruptsTheToolAndFinishesOnceWithNothing) {
    testsupport::TempDir dir;
    SerialGCDService queue(SerialGCDService::GCDQOS::Default);
    struct Case {
        const char* what;
        std::string body;
    };
    for (const auto& c : std::vector<Case>{
             {"tool that stops on SIGINT", "while true; do echo line; sleep 0.01; done"},
             {"tool that ignores SIGINT", "trap '' INT; while true; do echo line; sleep 0.01; done"},
         }) {
        SCOPED_TRACE(c.what);
        // Scan 7 is put into the start state before the instance watching scan 7 is created.
        SuperScanService::setScanStatus(7, SuperScanService::ScanState::start);
        TerminalUtilsClass terminal(7);
        // The short grace keeps the case whose script ignores SIGINT within the time bound below.
        terminal.setInterruptGrace(std::chrono::milliseconds(50));
        const std::string marker = (dir.path() / "started").string();
        const std::string path = tool(dir, "loop.sh", "touch '" + marker + "'; " + c.body);
        Finishes finishes;
        // The stopper waits up to 500 × 10 ms = 5 s for the marker the script touches first, so
        // the suspend comes only once the script is running.
        std::thread stopper([&] {
            for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            SuperScanService::setScanStatus(7, SuperScanService::ScanState::suspend);
        });
        const auto start = std::chrono::steady_clock::now();
        terminal.realTimeRunTerminal(path, {}, queue, finishes.callback());
        stopper.join();
        std::filesystem::remove(marker);
        // The stopper can take up to 5 s, so the 8 s bound leaves room for the grace and shutdown
        // but fails a run that never ends.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        ASSERT_TRUE(finishes.waitFor(1));
        EXPECT_EQ(finishes.settled(queue), std::vector<std::string>{""});
    }
}

TEST(TerminalUtilsClass, RunningScanGivesTheSameResultAsTheProcessWideRun) {
    testsupport::TempDir dir;
    SerialGCDService queue(SerialGCDService::GCDQOS::Default);
    // Only scan 99 is suspended; the instance below watches scan 3, so its runs must give the same
    // results as the process-wide calls.
    SuperScanService::setScanStatus(99, SuperScanService::ScanState::suspend);
    const std::string path = tool(dir, "t.sh", "printf 'a\\nb\\n'");
    TerminalUtilsClass terminal(3);
    EXPECT_EQ(terminal.runTerminal(path, {}), "a\nb\n");
    Finishes finishes;
    terminal.realTimeRunTerminal(path, {}, queue, finishes.callback());
    ASSERT_TRUE(finishes.waitFor(1));
    EXPECT_EQ(finishes.settled(queue), std::vector<std::string>{"a\nb\n"});
}
