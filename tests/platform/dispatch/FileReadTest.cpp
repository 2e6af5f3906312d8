/*
 * Tests readFileInChunks, which reads a file range in pieces and calls a handler on a given queue
 * with each piece and finally a done flag and an error. readOnMain collects an Outcome by pumping
 * the main queue until done and a little longer, so a call arriving late would still be caught.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/FileRead.h"

using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

// error starts at -1 so only a done call sets it; calledAfterDone marks any call after the first
// done.
struct Outcome {
    std::string bytes;
    int pieces = 0;
    int doneCalls = 0;
    int error = -1;
    bool calledAfterDone = false;
};

Outcome readOnMain(FileReadRequest request) {
    Outcome outcome;
    readFileInChunks(std::move(request), mainQueue(), [&](bool done, std::vector<std::uint8_t> data, int error) {
        if (outcome.doneCalls > 0) outcome.calledAfterDone = true;
        // Only non-empty data counts as a piece, so a done call carrying no bytes adds none.
        if (!data.empty()) ++outcome.pieces;
        outcome.bytes.append(data.begin(), data.end());
        if (done) {
            ++outcome.doneCalls;
            outcome.error = error;
        }
    });
    EXPECT_TRUE(runMainUntil([&] { return outcome.doneCalls > 0; }, 5s));
    // Pumps 10 ms more with a condition that never holds.
    runMainUntil([] { return false; }, 10ms);  // a stray late delivery would show up here
    return outcome;
}

}  // namespace

TEST(FileRead, DeliversPiecesInOrderThenOneDone) {
    testsupport::TempDir dir;
    std::string content;
    // 100 bytes cycling through A to Z.
    for (int i = 0; i < 100; ++i) content.push_back(static_cast<char>('A' + i % 26));
    auto file = dir.write("data.bin", content).string();
    dir.write("empty.bin", "");

    struct Case {
        const char* name;
        FileReadRequest request;
        std::string expected;
        int minPieces;
    };
    // Each request is path, offset, optional length and piece size. 100 bytes in pieces of 7 need
    // at least ceil(100 / 7) = 15 pieces; 30 bytes from offset 20 in pieces of 8 need at least 4.
    std::vector<Case> cases = {
        {"whole file in small pieces", {file, 0, std::nullopt, 7}, content, 15},
        {"first ten bytes", {file, 0, 10, 64}, content.substr(0, 10), 1},
        {"from an offset", {file, 90, std::nullopt, 64}, content.substr(90), 1},
        {"offset and length", {file, 20, 30, 8}, content.substr(20, 30), 4},
        {"length beyond the end", {file, 0, 1000, 4096}, content, 1},
        {"empty file", {(dir.path() / "empty.bin").string(), 0, std::nullopt, 64}, "", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = readOnMain(c.request);
        EXPECT_EQ(outcome.bytes, c.expected);
        EXPECT_GE(outcome.pieces, c.minPieces);
        // Exactly one done call, with error 0 on success, even for the empty file, which sends no
        // piece.
        EXPECT_EQ(outcome.doneCalls, 1);
        EXPECT_EQ(outcome.error, 0);
        EXPECT_FALSE(outcome.calledAfterDone);
    }
}

TEST(FileRead, UnopenableAndUnreadablePathsEndWithTheirError) {
    testsupport::TempDir dir;
    Outcome missing = readOnMain({(dir.path() / "missing").string(), 0, std::nullopt, 64});
    EXPECT_EQ(missing.doneCalls, 1);
    // A failure reports its errno value through the done call.
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_TRUE(missing.bytes.empty());

    Outcome directory = readOnMain({dir.path().string(), 0, std::nullopt, 64});
    EXPECT_EQ(directory.doneCalls, 1);
    EXPECT_EQ(directory.error, EISDIR);
}
