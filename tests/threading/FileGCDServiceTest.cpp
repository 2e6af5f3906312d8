/*
 * Tests FileGCDService's whole-file and ranged reads over a table of local files: a regular file,
 * a read-only file, an empty file, a missing file, and a web URL. A further test checks how
 * chunked reads number their queues. The two helpers turn the callback API into blocking calls
 * with a semaphore, and each also checks that its callback fired only once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/dispatch/Semaphore.h"
#include "threading/FileGCDService.h"
#include "threading/SerialGCDService.h"

using platform::dispatch::Semaphore;
using platform::foundation::URL;
using threadloom::FileGCDService;
using namespace std::chrono_literals;

namespace {

// Waits up to 5 s for the callback; the second, 10 ms wait must then time out, and it would not if
// the callback fired twice.
std::string readAll(const URL& url) {
    Semaphore done(0);
    std::string bytes;
    FileGCDService().readAllDataInFile(url, [&](FileGCDService::Data data) {
        bytes.assign(data.begin(), data.end());
        done.signal();
    });
    EXPECT_TRUE(done.wait(5s));
    EXPECT_FALSE(done.wait(10ms)) << "called once";
    return bytes;
}

// Joins the pieces in order into one string and reports through pieces how many there were, so
// callers can tell an empty list from empty pieces.
std::string readPieces(const URL& url, std::optional<std::int64_t> length, std::int64_t offset, size_t* pieces) {
    Semaphore done(0);
    std::string bytes;
    FileGCDService().readArrayDataInFile(url, length, offset, [&](std::vector<FileGCDService::Data> list) {
        for (const auto& piece : list) bytes.append(piece.begin(), piece.end());
        *pieces = list.size();
        done.signal();
    });
    EXPECT_TRUE(done.wait(5s));
    EXPECT_FALSE(done.wait(10ms)) << "called once";
    return bytes;
}

}  // namespace

TEST(FileGCDService, ReadsWholeFilesAndRangesOfThem) {
    testsupport::TempDir dir;
    std::string content;
    // Each byte's value equals its offset, from 0 to 99, so a read from the wrong offset shows up
    // in the comparison.
    for (int i = 0; i < 100; ++i) content.push_back(static_cast<char>(i));
    URL file = URL::fileURL(dir.write("data.bin", content).string(), false);
    URL readOnly = URL::fileURL(dir.write("readonly.bin", "abc").string(), false);
    // Mode 0444 makes the file read-only; reads are still expected to return its three bytes.
    chmod(readOnly.path().c_str(), 0444);
    URL empty = URL::fileURL(dir.write("empty.bin", "").string(), false);
    URL missing = URL::fileURL((dir.path() / "missing.bin").string(), false);

    struct Case {
        const char* name;
        URL url;
        std::optional<std::int64_t> length;
        std::int64_t offset;
        std::string whole;
        std::string range;
    };
    // In "offset is honoured", 5 bytes from offset 95 covers bytes 95 to 99, the last five, which
    // is content.substr(95). The missing file and the web URL both expect empty results for the
    // whole read and the range.
    std::vector<Case> cases = {
        {"ten bytes of a hundred", file, 10, 0, content, content.substr(0, 10)},
        {"no length reads to the end", file, std::nullopt, 0, content, content},
        {"offset is honoured", file, 5, 95, content, content.substr(95)},
        {"read-only file", readOnly, std::nullopt, 0, "abc", "abc"},
        {"empty file", empty, std::nullopt, 0, "", ""},
        {"missing file", missing, std::nullopt, 0, "", ""},
        {"web URL", *URL::parse("https://example.com/data.bin"), std::nullopt, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.url), c.whole);
        // Starting at 99 means a callback that never sets the count cannot pass the empty-list
        // check.
        size_t pieces = 99;
        EXPECT_EQ(readPieces(c.url, c.length, c.offset, &pieces), c.range);
        if (c.range.empty()) {
            EXPECT_EQ(pieces, 0u) << "an empty list";
        }
    }
}

TEST(FileGCDService, EachChunkedReadNumbersItsQueue) {
    testsupport::TempDir dir;
    URL file = URL::fileURL(dir.write("a.txt", "hello").string(), false);
    size_t pieces = 0;
    EXPECT_EQ(readPieces(file, std::nullopt, 0, &pieces), "hello");
    // The test expects the counter to read 1 after the first chunked read and 2 after the second,
    // with one private serial service made for the read.
    EXPECT_EQ(FileGCDService::index(), 1);
    EXPECT_EQ(threadloom::SerialGCDService::index(), 1) << "one private serial service per read";
    readPieces(file, std::nullopt, 0, &pieces);
    EXPECT_EQ(FileGCDService::index(), 2);
}
