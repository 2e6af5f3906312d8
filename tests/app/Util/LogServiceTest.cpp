/*
 * Tests the rotating log file sink and the logger set up on top of it. The sink writes whole lines
 * to one file shared by several writers, and it rotates that file to numbered archives before a
 * line would push it past its size limit. The configure object appends to an existing log after a
 * relaunch marker, and it drops messages below debug. The last test finds the default shared log
 * under the XDG data folder and waits for its asynchronous writer to flush.
 */
#include "Util/LogService.h"

#include "TempDir.h"
#include "Util/SharedRotatingFileSink.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each line is about 40 bytes, so 400 lines per writer go well past the 2000-byte limit and force
// several rotations, with at most two files kept.
void writeLines(const std::string& path, const std::string& writer, int count) {
    SharedRotatingFileSink sink(path, 2000, 2);
    for (int i = 0; i < count; ++i) sink.writeRaw(writer + " line " + std::to_string(i) + " ........................");
}

}  // namespace

TEST(SharedRotatingFileSink, TwoProcessesShareOneRotatingFileWithoutTornLines) {
    testsupport::TempDir temp;
    const std::string path = (temp.path() / "shared.log").string();
    // The parent and the forked child each open their own sink on the same path at the same time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves with _exit so that it runs no gtest teardown or atexit handlers of its
        // own.
        writeLines(path, "child", 400);
        ::_exit(0);
    }
    writeLines(path, "parent", 400);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    // The limit of 2 files means one archive beside the current file, so no .2 file may appear.
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));  // two files in all: the current and one archive
    const QRegularExpression whole(QStringLiteral("^(child|parent) line [0-9]+ \\.+$"));
    for (const std::string& file : {path, path + ".1"}) {
        // Every line must match the whole pattern, so any line cut short or split by the other
        // writer fails the test.
        EXPECT_LE(std::filesystem::file_size(file), 2000u);
        for (const std::string& line : linesOf(file)) {
            EXPECT_TRUE(whole.match(QString::fromStdString(line)).hasMatch()) << line;
        }
    }
    // The line written last by either process ends the current file: no write went to a rotated-away file.
    const auto current = linesOf(path);
    ASSERT_FALSE(current.empty());
    EXPECT_TRUE(current.back().rfind("child line 399 ", 0) == 0 || current.back().rfind("parent line 399 ", 0) == 0)
        << current.back();
}

TEST(SharedRotatingFileSink, RotatesBeforeALineWouldPassTheLimit) {
    testsupport::TempDir temp;
    const std::string path = (temp.path() / "size.log").string();
    SharedRotatingFileSink sink(path, LogServiceConfigure::kMaxFileSize, LogServiceConfigure::kMaxFiles);
    // Fifty of these lines make 50 × 1024 = 51200 bytes, and the test expects no rotation at that
    // size. The 51st line rotates first, so the limit lies between 51200 and 52223 bytes.
    const std::string line(1023, 'x');  // 1,024 bytes with the line break
    for (int i = 0; i < 50; ++i) sink.writeRaw(line);
    EXPECT_EQ(std::filesystem::file_size(path), 51200u);
    EXPECT_FALSE(std::filesystem::exists(path + ".1"));
    sink.writeRaw(line);
    EXPECT_EQ(std::filesystem::file_size(path + ".1"), 51200u);
    EXPECT_EQ(std::filesystem::file_size(path), 1024u);
}

TEST(LogService, SecondRunAppendsAfterTheMarkerAndDebugIsTheLowestLevel) {
    testsupport::TempDir temp;
    const std::string path = (temp.path() / "app.log").string();
    // The same path is used for both runs, so the second one finds the first run's log.
    LogServiceConfigure::Options options{path, false, false};
    {
        LogServiceConfigure first(options);
        first.log->info("first run line");
        // Trace is below debug, so this message never reaches the file.
        first.log->trace("never written");
    }
    const std::string afterFirst = contentOf(path);
    // A fresh log gets no relaunch marker.
    EXPECT_EQ(afterFirst.find(LogServiceConfigure::kRelaunchMarker), std::string::npos);
    EXPECT_NE(afterFirst.find("first run line"), std::string::npos);
    EXPECT_EQ(afterFirst.find("never written"), std::string::npos);
    {
        LogServiceConfigure second(options);
        second.log->log(spdlog::source_loc{"Source.cpp", 42, "caller"}, spdlog::level::debug, "second run {}", 2);
    }
    const std::string text = contentOf(path);
    EXPECT_EQ(text.rfind(afterFirst, 0), 0u);  // earlier lines kept
    // The marker and its line break begin exactly where the first run's text ended.
    const auto marker = text.find(std::string(LogServiceConfigure::kRelaunchMarker) + "\n", afterFirst.size());
    const auto secondLine = text.find("second run 2");
    ASSERT_NE(marker, std::string::npos);
    ASSERT_NE(secondLine, std::string::npos);
    EXPECT_EQ(marker, afterFirst.size());
    // The part from the start of the second run's line to the end shows the level and the source
    // location passed to the call.
    const std::string last = text.substr(text.rfind('\n', secondLine) + 1);
    EXPECT_NE(last.find("[debug]"), std::string::npos);
    EXPECT_NE(last.find("Source.cpp:42 caller"), std::string::npos);
}

TEST(LogService, SharedLogLivesUnderTheApplicationDataFolder) {
    testsupport::TempDir temp;
    // Points XDG_DATA_HOME at the temporary folder so the default log path lands there.
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", temp.path().string());
    const std::string expected =
        (temp.path() / "com.kelvra.KelvraZadiror" / "Logs" / "com.kelvra.KelvraZadiror.log").string();
    EXPECT_EQ(LogService().logPath, expected);
    LOG_ERROR("from {}", "test");
    LogService().log->flush();
    // The asynchronous writer owns the file; wait for the line with a limit.
    bool found = false;
    // The poll waits up to 200 × 10 ms = 2 s for the asynchronous writer.
    for (int i = 0; i < 200 && !found; ++i) {
        found = contentOf(expected).find("from test") != std::string::npos;
        if (!found) ::usleep(10'000);
    }
    EXPECT_TRUE(found);
}
