/*
 * Tests LogService, which appends timestamped records to a log file whose location comes from the
 * main bundle's identifier under XDG_DATA_HOME. The fixture writes a fake Host.app Info.plist,
 * points the main bundle at it and redirects XDG_DATA_HOME into the temporary directory, so the
 * log lands at a known path. Records are compared after maskStamps replaces each timestamp, which
 * keeps expectations independent of the clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "engine/core/LogService.h"
#include "platform/foundation/Bundle.h"

using kelvra::LogService;
using Level = LogService::LogLevel;

namespace {

// The identifier declared here forms both the folder and the file-name prefix that logFile()
// expects.
const char* kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.Host</string></dict></plist>
)";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Host.app/Contents/Info.plist", kInfoPlist);
        platform::foundation::Bundle::setMainBundleRootForTesting((dir.path() / "Host.app").string());
    }
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    std::filesystem::path logFile() const { return dir.path() / "data/com.example.Host/com.example.HostFrameworkLog.txt"; }

    testsupport::TempDir dir;
    // This member is declared after dir, so dir already exists when this initializer reads its
    // path, since members are built in declaration order.
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
};

// True when `text` at `at` is a stamp "yyyy-MM-dd HH:mm:ss" with Western digits.
bool isStampAt(const std::string& text, std::size_t at) {
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    // Checks the bounds first, so a stamp cut off at the end of the text reads as no stamp.
    if (at + shape.size() > text.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char c = text[at + i];
        if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
    }
    return true;
}

// Replaces the stamp after every "<" that starts a record with "STAMP"; a malformed stamp stays.
std::string maskStamps(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        result.push_back(text[i]);
        if (text[i] == '<' && isStampAt(text, i + 1)) {
            result += "STAMP";
            // Skips the 19 stamp characters. With the loop's own ++i, the next character read is
            // the one right after the stamp, so "<" + stamp + ":Info>" becomes "<STAMP:Info>".
            i += 19;
        }
    }
    return result;
}

}  // namespace

TEST_F(LogServiceTest, RecordsHaveStampLevelMarkerTextAndLineFeed) {
    LogService log;
    EXPECT_EQ(log.logPath().path(), logFile().string());
    // The file exists as soon as LogService is constructed, before anything is logged.
    EXPECT_TRUE(std::filesystem::exists(logFile())) << "created empty when placed";
    log.log(Level::Info, "Trash Scan Start");
    log.log(Level::Debug, "Trash Scan Start");
    log.log(Level::Info, "");
    log.log(Level::Info, "two\nlines");
    log.logDict(Level::Info, {{"a", "1"}});
    log.logDict(Level::Info, {});
    // The file is read only after flush, so every record is in it.
    log.flush();
    // Debug records are written too, and an embedded line feed is kept as it is. logDict writes
    // its header, a line feed, one key:value line per entry and a closing blank line, while an
    // empty dict leaves only the header.
    EXPECT_EQ(maskStamps(readFile(logFile())),
              "<STAMP:Info>:Trash Scan Start\n"
              "<STAMP:Debug>:Trash Scan Start\n"
              "<STAMP:Info>:\n"
              "<STAMP:Info>:two\nlines\n"
              "<STAMP:Info>:\na:1\n\n"
              "<STAMP:Info>:\n");
}

TEST_F(LogServiceTest, ExistingLogIsAppendedToAndARemovedLogStaysRemoved) {
    std::filesystem::create_directories(logFile().parent_path());
    // The earlier content must survive, because the service appends rather than truncating.
    std::ofstream(logFile()) << "earlier\n";
    {
        LogService log;
        log.log(Level::Info, "next");
        log.flush();
        EXPECT_EQ(maskStamps(readFile(logFile())), "earlier\n<STAMP:Info>:next\n");

        // Removing the file under a live service drops later records instead of recreating the
        // file. Only a new LogService creates it again, empty.
        std::filesystem::remove(logFile());
        log.log(Level::Info, "lost");
        log.flush();
        EXPECT_FALSE(std::filesystem::exists(logFile()));
    }
    LogService restarted;
    EXPECT_TRUE(std::filesystem::exists(logFile())) << "the next start creates it afresh";
    EXPECT_EQ(readFile(logFile()), "");
}

TEST_F(LogServiceTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    LogService log;
    constexpr int kThreads = 8, kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                log.log(Level::Info, "thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(200, 'x'));
        });
    for (auto& thread : threads) thread.join();
    log.flush();
    std::ifstream in(logFile());
    std::string line;
    std::vector<int> next(kThreads, 0);
    int lines = 0;
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        char tail[256] = {};
        std::string masked = maskStamps(line);
        // The stamp is masked first so the fixed format matches. All three fields must parse, and
        // %255s keeps the tail within its buffer.
        ASSERT_EQ(std::sscanf(masked.c_str(), "<STAMP:Info>:thread %d line %d%255s", &t, &i, tail), 3) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(std::string(tail), std::string(200, 'x'));
        // Each thread's line numbers must arrive as 0, 1, 2 and so on in order, though threads may
        // interleave with each other.
        EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
        ++lines;
    }
    // 8 × 100 = 800 lines, none lost or merged.
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST(LogServiceLevels, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(LogService::levelFromRawValue("Info"), Level::Info);
    EXPECT_EQ(LogService::levelFromRawValue("Debug"), Level::Debug);
    // Matching is exact, so lower case and empty text are rejected.
    EXPECT_EQ(LogService::levelFromRawValue("info"), std::nullopt);
    EXPECT_EQ(LogService::levelFromRawValue(""), std::nullopt);
    EXPECT_EQ(LogService::rawValue(Level::Debug), "Debug");
}

TEST(LogServiceDates, StampIsGregorianWithWesternDigitsWhateverTheLocale) {
    // Both locale variables name a locale whose native digits are not Western ones. The stamp must
    // still be 19 characters of Western digits in the fixed shape.
    testsupport::ScopedEnv lang("LANG", "ar_SA.UTF-8");
    testsupport::ScopedEnv all("LC_ALL", "ar_SA.UTF-8");
    std::string stamp = LogService::dateToString();
    EXPECT_EQ(stamp.size(), 19u) << stamp;
    EXPECT_TRUE(isStampAt(stamp, 0)) << stamp;
    EXPECT_EQ(LogService::dateToString("yyyy").substr(0, 2), "20");
}
