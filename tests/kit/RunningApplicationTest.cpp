/*
 * Covers reading a /proc-style tree into process entries, choosing running browser applications
 * from it, ending a real helper process with and without an X display, and swapping the shared
 * workspace's list provider. The anonymous helpers write fixture trees. Each process gets a folder
 * named by its PID holding `stat`, NUL-separated `cmdline` and `environ` files, and optionally an
 * `exe` symlink, so ProcessTable and RunningApplication can be pointed at that root instead of
 * /proc.
 */
#include "kit/ProcessTable.h"
#include "kit/RunningApplication.h"
#include "kit/Workspace.h"

#include "FakeBrowser.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kit::ProcessTable;
using kit::RunningApplication;
using namespace std::chrono_literals;

namespace {

// "pid (comm) state ppid" then fields 5 to 21 and the start time as field 22, as the kernel writes it.
std::string statLine(int pid, const std::string& comm, char state, int ppid, std::uint64_t start) {
    // Fields 5 to 21 are zeros, so the start time passed in lands in field 22, followed by three
    // more fields.
    std::string line = std::to_string(pid) + " (" + comm + ") " + state + " " + std::to_string(ppid);
    for (int field = 5; field <= 21; ++field) line += " 0";
    return line + " " + std::to_string(start) + " 4096 12 0\n";
}

std::string joinNul(const std::vector<std::string>& parts) {
    std::string text;
    // Every part, the last included, ends with a NUL byte. An empty list yields an empty file.
    for (const auto& part : parts) text += part + '\0';
    return text;
}

struct FixtureProcess {
    int pid;
    std::string comm;
    char state;
    int ppid;
    std::uint64_t start;
    std::string exe;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

void writeProcess(const fs::path& root, const FixtureProcess& p) {
    const fs::path folder = root / std::to_string(p.pid);
    fs::create_directories(folder);
    std::ofstream(folder / "stat") << statLine(p.pid, p.comm, p.state, p.ppid, p.start);
    std::ofstream(folder / "cmdline", std::ios::binary) << joinNul(p.arguments);
    std::ofstream(folder / "environ", std::ios::binary) << joinNul(p.environment);
    // An empty `exe` means no link. The link is created even though its target does not exist,
    // which is enough for a reader of the link text.
    if (!p.exe.empty()) fs::create_symlink(p.exe, folder / "exe");
}

}  // namespace

TEST(ProcessTable, StatFieldsAfterTheLastParenthesis) {
    struct Case {
        const char* what;
        std::string text;
        bool parses;
        char state;
        int ppid;
        std::uint64_t start;
    };
    // The second case puts ") x (" inside the name, so only splitting at the last ')' finds the
    // right state and parent. Lines that are short of field 22, have no parenthesised name, or
    // have a non-numeric start time must all be rejected.
    for (const Case& c : std::vector<Case>{
             {"plain", statLine(10, "chromium", 'S', 1, 777), true, 'S', 1, 777},
             {"blanks and parenthesis in the name", statLine(11, "Isolated Web Co) x (", 'R', 10, 888), true, 'R', 10, 888},
             {"zombie", statLine(12, "firefox-esr", 'Z', 1, 5), true, 'Z', 1, 5},
             {"short of the start time", "13 (x) S 1 0 0\n", false, '?', 0, 0},
             {"no name", "14 S 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n", false, '?', 0, 0},
             {"start time not a number", [] {
                  std::string line = "15 (x) S 1";
                  for (int field = 5; field <= 21; ++field) line += " 0";
                  return line + " later 1 2\n";
              }(), false, '?', 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        const auto entry = ProcessTable::parseStat(c.text);
        ASSERT_EQ(entry.has_value(), c.parses);
        // The expected state, parent and start time of rejected cases are placeholders and are
        // never compared.
        if (!entry) continue;
        EXPECT_EQ(entry->state, c.state);
        EXPECT_EQ(entry->parentPid, c.ppid);
        EXPECT_EQ(entry->startTime, c.start);
    }
}

TEST(ProcessTable, ReadsTheFixtureTreeAndTellsEndsAndReusedPids) {
    testsupport::TempDir dir;
    const fs::path proc = dir.path() / "proc";
    // The link text ends in " (deleted)", as the kernel shows for a replaced executable. The read
    // path comes back without that suffix.
    writeProcess(proc, {20, "firefox-esr", 'S', 1, 100, "/usr/lib/firefox-esr/firefox-esr (deleted)", {"firefox-esr"}, {"A=1"}});
    writeProcess(proc, {21, "chromium", 'Z', 1, 100, "/usr/lib/chromium/chromium", {}, {}});
    const ProcessTable table(proc.string());
    const auto upgraded = table.read(20);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(upgraded->executable, "/usr/lib/firefox-esr/firefox-esr");
    EXPECT_EQ(upgraded->arguments, std::vector<std::string>{"firefox-esr"});
    EXPECT_EQ(upgraded->environment, std::vector<std::string>{"A=1"});
    EXPECT_TRUE(table.isRunning(20, 100));
    // A process counts only when PID and start time both match, so a reused PID with start time
    // 101 is another process. A zombie ('Z') counts as ended.
    EXPECT_FALSE(table.isRunning(20, 101)) << "same PID, another start: another process";
    EXPECT_FALSE(table.isRunning(21, 100)) << "a zombie has ended";
    EXPECT_FALSE(table.isRunning(22, 100)) << "gone";
    EXPECT_FALSE(table.read(22));
}

TEST(RunningApplications, OneApplicationPerTopLevelBrowserProcess) {
    testsupport::TempDir dir;
    const fs::path proc = dir.path() / "proc";
    const fs::path apps = dir.path() / "data/applications";
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", (dir.path() / "data").string());
    // XDG_DATA_DIRS points at a folder that does not exist, so only the fixture's chromium.desktop
    // can supply names.
    testsupport::ScopedEnv dataDirs("XDG_DATA_DIRS", (dir.path() / "none").string());
    fs::create_directories(apps);
    std::ofstream(apps / "chromium.desktop") << "[Desktop Entry]\nName=Chromium\nName[de]=Chromium-Webbrowser\n"
                                                "Icon=" << (dir.path() / "missing.png").string() << "\n";
    const std::string chromium = "/usr/lib/chromium/chromium";
    const std::string firefox = "/usr/lib/firefox-esr/firefox-esr";
    // Only top-level browsers are expected below. Init, the non-browser 500 and the zombie 600 are
    // dropped, as are the children 101, 102 and 201 whose parents are browsers. 200 is kept even
    // though its link carries " (deleted)".
    for (const FixtureProcess& p : std::vector<FixtureProcess>{
             {1, "init", 'S', 0, 1, "/sbin/init", {}, {}},
             {100, "chromium", 'S', 1, 50, chromium, {chromium}, {}},
             {101, "chromium", 'S', 100, 51, chromium, {chromium, "--type=zygote"}, {}},
             {102, "chromium", 'S', 101, 52, chromium, {chromium, "--type=renderer"}, {}},
             {200, "firefox-esr", 'S', 1, 60, firefox + " (deleted)", {firefox}, {}},
             {201, "Isolated Web Co", 'S', 200, 61, firefox, {firefox, "-contentproc"}, {}},
             {300, "chromium", 'S', 1, 70, chromium, {chromium, "--headless=new"}, {}},
             {301, "chromium", 'S', 1, 71, chromium, {chromium, "--headless"}, {}},
             {400, "firefox-esr", 'S', 1, 80, firefox, {firefox}, {"MOZ_HEADLESS=1"}},
             {401, "firefox-esr", 'S', 1, 81, firefox, {firefox}, {"MOZ_HEADLESS=0"}},
             {500, "other", 'S', 1, 90, "/usr/bin/other", {}, {}},
             {600, "chromium", 'Z', 1, 95, chromium, {}, {}},
         }) {
        writeProcess(proc, p);
    }
    // Another account's browser is not ours.
    writeProcess(proc, {700, "chromium", 'S', 1, 99, chromium, {chromium}, {}});
    // Gives folder 700 another owner so that scanning for this account leaves it out.
    ASSERT_EQ(::chown((proc / "700").c_str(), ::getuid() + 1000, static_cast<gid_t>(-1)), 0);

    const auto found = RunningApplication::scan(RunningApplication::browserPrograms(), proc.string(), ::getuid(), "de");
    struct Expected {
        pid_t pid;
        const char* id;
        RunningApplication::ActivationPolicy policy;
        const char* name;
    };
    const auto regular = RunningApplication::ActivationPolicy::regular;
    const auto accessory = RunningApplication::ActivationPolicy::accessory;
    // Chromium with `--headless` or `--headless=new` and Firefox with MOZ_HEADLESS=1 are
    // accessory, while MOZ_HEADLESS=0 stays regular. Firefox has no desktop file, so its name is
    // empty. The list is expected in PID order.
    const std::vector<Expected> expected{
        {100, "com.google.Chrome", regular, "Chromium-Webbrowser"},
        {200, "org.mozilla.firefox", regular, ""},
        {300, "com.google.Chrome", accessory, "Chromium-Webbrowser"},
        {301, "com.google.Chrome", accessory, "Chromium-Webbrowser"},
        {400, "org.mozilla.firefox", accessory, ""},
        {401, "org.mozilla.firefox", regular, ""},
    };
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].pid);
        EXPECT_EQ(found[i]->processIdentifier, expected[i].pid);
        EXPECT_EQ(found[i]->bundleIdentifier.toStdString(), expected[i].id);
        EXPECT_EQ(found[i]->activationPolicy, expected[i].policy);
        EXPECT_EQ(found[i]->localizedName.toStdString(), expected[i].name);
    }
    // The locale's name when the language has none.
    const auto english = RunningApplication::scan(RunningApplication::browserPrograms(), proc.string(), ::getuid(), "fr");
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(english.front()->localizedName, QStringLiteral("Chromium"));
}

class RealBrowserTest : public ::testing::Test {
protected:
    // Members initialise in declaration order: `executable_` needs `dir_`, and `table_` needs
    // `executable_`.
    testsupport::TempDir dir_;
    fs::path executable_ = dir_.path() / "lib/chromium/chromium";
    std::vector<RunningApplication::KnownProgram> table_{{executable_.string(), "com.google.Chrome", "chromium.desktop"}};

    void SetUp() override { testsupport::FakeBrowser::install(KELVRA_FAKE_BROWSER, executable_); }

    kit::RunningApplicationPtr find(pid_t pid) {
        // Scans the real /proc for this account, using a one-entry table that maps the fake
        // executable's path to the Chrome identifier.
        for (const auto& application : RunningApplication::scan(table_, "/proc", ::getuid(), "")) {
            if (application->processIdentifier == pid) return application;
        }
        return nullptr;
    }
};

TEST_F(RealBrowserTest, WithoutADisplayTheQuitSignalIsSentAndTheEndIsSeen) {
    // An empty DISPLAY takes the path without a window, where terminate sends the quit signal that
    // makes the helper exit with status 3.
    testsupport::ScopedEnv noDisplay("DISPLAY", "");
    const fs::path ready = dir_.path() / "ready";
    testsupport::FakeBrowser browser(executable_, {"--ready", ready.string()});
    ASSERT_TRUE(testsupport::waitForFile(ready, 5s));
    const auto application = find(browser.pid());
    ASSERT_TRUE(application);
    EXPECT_FALSE(application->isTerminated());
    EXPECT_TRUE(application->terminate());
    const auto status = browser.waitEnd(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << "ended by the quit signal";
    EXPECT_TRUE(application->isTerminated());
    // Once the process has ended there is nothing left to ask, so terminate returns false.
    EXPECT_FALSE(application->terminate()) << "nothing to ask once it has ended";
}

TEST_F(RealBrowserTest, ABrowserIgnoringTheQuitSignalKeepsRunning) {
    testsupport::ScopedEnv noDisplay("DISPLAY", "");
    const fs::path ready = dir_.path() / "ready";
    testsupport::FakeBrowser browser(executable_, {"--ignore-term", "--ready", ready.string()});
    ASSERT_TRUE(testsupport::waitForFile(ready, 5s));
    const auto application = find(browser.pid());
    ASSERT_TRUE(application);
    // terminate still returns true because the request was sent. The helper ignores it, so after
    // 300 ms it has not ended and isTerminated stays false.
    EXPECT_TRUE(application->terminate());
    EXPECT_FALSE(browser.waitEnd(300ms));
    EXPECT_FALSE(application->isTerminated());
}

// Under a virtual X server the browser's window is asked to close: it ends on its own, and never
// sees the quit signal (which would end it with 3).
TEST_F(RealBrowserTest, OnADisplayTheWindowIsAskedToClose) {
    const fs::path xvfb = "/usr/bin/Xvfb";
    if (!fs::exists(xvfb)) GTEST_SKIP() << "Xvfb is not installed";
    // The server picks a free display itself and writes its number once it listens.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    testsupport::FakeBrowser server(xvfb, {"-displayfd", std::to_string(pipeEnds[1]), "-nolisten", "tcp", "-screen", "0",
                                           "640x480x24"});
    ::close(pipeEnds[1]);
    std::string number;
    pollfd listening{pipeEnds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&listening, 1, 20000) > 0 && ::read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeEnds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    testsupport::ScopedEnv onDisplay("DISPLAY", ":" + number);
    const fs::path ready = dir_.path() / "ready";
    testsupport::FakeBrowser browser(executable_, {"--window", "--ready", ready.string()});
    ASSERT_TRUE(testsupport::waitForFile(ready, 10s));
    const auto application = find(browser.pid());
    ASSERT_TRUE(application);
    EXPECT_TRUE(application->terminate());
    const auto status = browser.waitEnd(10s);
    ASSERT_TRUE(status);
    // Exit status 0 rather than 3 shows the helper closed through its window and never received
    // the quit signal.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "closed through its window";
}

TEST(WorkspaceApplications, AScriptedProviderStandsInAndCanBeRemoved) {
    auto scripted = std::make_shared<RunningApplication>();
    scripted->processIdentifier = 4242;
    auto& workspace = kit::Workspace::shared();
    // The setter returns the provider it replaces. Restoring it at the end keeps the shared
    // workspace unchanged for later tests, and the loop confirms that the scripted PID 4242 is
    // gone.
    const auto previous = workspace.setRunningApplicationsProvider([scripted] {
        return std::vector<kit::RunningApplicationPtr>{scripted};
    });
    const auto listed = workspace.runningApplications();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front()->processIdentifier, 4242);
    workspace.setRunningApplicationsProvider(previous);
    for (const auto& application : workspace.runningApplications()) {
        EXPECT_NE(application->processIdentifier, 4242);
    }
}
