/*
 * Tests ProcessRunner, which starts a program from an argument list without a shell, captures
 * standard output and error as raw bytes, and reports the exit code, ending signal or launch
 * failure in a ProcessResult. run launches and waits in one call. The object form needs launch and
 * then waitUntilExit, and it offers interrupt and a destructor that ends and reaps a child still
 * running. Options can replace the environment, set the working folder and stream output chunks to
 * a callback.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "TempDir.h"
#include "platform/foundation/ProcessRunner.h"

using platform::foundation::ProcessResult;
using platform::foundation::ProcessRunner;

TEST(ProcessRunner, CapturesOutputStreamsAndStatus) {
    struct Case {
        std::string script;
        std::string out;
        std::string err;
        int exitCode;
    };
    // The octal escapes produce two bytes that are not valid UTF-8, and they must come back
    // unchanged.
    for (const auto& c : std::vector<Case>{
             {"printf 'a\\nb\\n'", "a\nb\n", "", 0},
             {"echo oops >&2; exit 3", "", "oops\n", 3},
             {"printf '\\377\\376 x'", "\xff\xfe x", "", 0},
             {"true", "", "", 0},
         }) {
        SCOPED_TRACE(c.script);
        const ProcessResult result = ProcessRunner::run("/bin/sh", {"-c", c.script});
        EXPECT_TRUE(result.launched);
        EXPECT_EQ(result.standardOutput, c.out);
        EXPECT_EQ(result.standardError, c.err);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.signal, 0);
    }
}

TEST(ProcessRunner, LargeOutputOnBothStreamsDoesNotHang) {
    std::atomic<std::size_t> streamed{0};
    ProcessRunner::Options options;
    options.onStandardOutput = [&](std::string_view chunk) { streamed += chunk.size(); };
    // Each stream is far larger than a pipe buffer, so both must be drained together; otherwise
    // the child would block writing one while the parent waits on the other.
    const ProcessResult result = ProcessRunner::run(
        "/bin/sh", {"-c", "head -c 5000000 /dev/zero; head -c 3000000 /dev/zero >&2"}, std::move(options));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput.size(), 5000000u);
    EXPECT_EQ(result.standardError.size(), 3000000u);
    // The callback sees standard output only, and those bytes still land in standardOutput as
    // well.
    EXPECT_EQ(streamed.load(), 5000000u);
}

TEST(ProcessRunner, MissingExecutableIsAResult) {
    for (const std::string& name : {std::string("/no/such/tool"), std::string("no-such-tool-kelvra")}) {
        SCOPED_TRACE(name);
        ProcessRunner runner(name, {"x"});
        // An absolute path and a name looked up on PATH both fail with ENOENT, and waitUntilExit
        // still returns a result after the failed launch.
        EXPECT_FALSE(runner.launch());
        const ProcessResult result = runner.waitUntilExit();
        EXPECT_FALSE(result.launched);
        EXPECT_EQ(result.launchError, ENOENT);
        EXPECT_FALSE(result.succeeded());
    }
}

TEST(ProcessRunner, ArgumentsAreNotInterpretedByAShell) {
    const ProcessResult result = ProcessRunner::run("/bin/echo", {"$HOME", "a b", "; rm -rf /", "`id`"});
    // Each argument reaches echo as one word, with no expansion.
    EXPECT_EQ(result.standardOutput, "$HOME a b ; rm -rf / `id`\n");
}

TEST(ProcessRunner, EnvironmentAndWorkingFolder) {
    testsupport::TempDir dir;
    ProcessRunner::Options options;
    // The map replaces the whole environment; the grep filters drop PWD and SHLVL because the
    // shell sets them itself.
    options.environment = std::map<std::string, std::string>{{"ONLY", "this value"}};
    options.workingDirectory = dir.path().string();
    const ProcessResult result = ProcessRunner::run("/bin/sh", {"-c", "env | grep -v '^PWD=' | grep -v '^SHLVL=' | sort; pwd"},
                                                    std::move(options));
    EXPECT_EQ(result.standardOutput, "ONLY=this value\n" + dir.path().string() + "\n");
}

TEST(ProcessRunner, InterruptEscalatesUntilTheChildEnds) {
    struct Case {
        std::string traps;
        int endingSignal;
    };
    // Each case ignores one more signal, so the signal that ends the child shows how far interrupt
    // escalated: SIGINT, then SIGTERM, then SIGKILL, which cannot be trapped.
    for (const auto& c : std::vector<Case>{{"", SIGINT}, {"trap '' INT;", SIGTERM}, {"trap '' INT TERM;", SIGKILL}}) {
        SCOPED_TRACE(c.traps);
        std::atomic<bool> ready{false};
        ProcessRunner::Options options;
        options.onStandardOutput = [&](std::string_view) { ready = true; };
        // exec keeps one process, so the signal that ends it is the one that reached it.
        ProcessRunner runner("/bin/sh", {"-c", c.traps + " echo ready; exec sleep 30"}, std::move(options));
        // Waiting for the first output makes sure the traps are set before any signal is sent.
        ASSERT_TRUE(runner.launch());
        while (!ready) std::this_thread::yield();
        // Given 50 ms, interrupt must still end a child that ignores SIGINT and SIGTERM.
        runner.interrupt(std::chrono::milliseconds(50));
        const ProcessResult result = runner.waitUntilExit();
        EXPECT_EQ(result.signal, c.endingSignal);
        EXPECT_FALSE(runner.isRunning());
    }
}

TEST(ProcessRunner, DestroyingARunningRunnerEndsAndReapsTheChild) {
    pid_t pid = -1;
    {
        ProcessRunner runner("/bin/sleep", {"30"});
        ASSERT_TRUE(runner.launch());
        pid = runner.processIdentifier();
        EXPECT_TRUE(runner.isRunning());
    }
    // Signal 0 only checks that the process exists; ESRCH means the child is gone and reaped,
    // since an unreaped zombie would still be found.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}
