/*
 * Checks that every available inflater backend decodes raw deflate streams to the same bytes and
 * reports the same outcome, however the input is cut into pieces. The inflate helper drives one
 * Inflater through repeated append calls, collecting output and a running CRC. It stops at the
 * first outcome other than needsInput. Each test then compares the resulting Decoded value across
 * backends, piece sizes and output limits. Input comes from zlib at several levels, from the first
 * member of a fixture archive, and from hand-written byte sequences for the edge cases.
 */
#include <gtest/gtest.h>

#include <random>

#include "KelvraVersion.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Shared/Inflater.h"
#include "Zerade/Zip/SplitData.h"
#include "Zerade/Zip/ZipFile.h"
#include "Zerade/Zip/ZipStructs/LocalFileHeader.h"

using namespace zerade;
using zeradetest::bytesOf;
using Outcome = Inflater::Outcome;

namespace {

// Piece size that means the whole stream in one append call; a real piece size of zero would never
// advance the loop.
constexpr std::size_t kWhole = 0;

const char* nameOf(Inflater::Backend backend) { return backend == Inflater::Backend::isal ? "isal" : "zlib"; }

// Result of one inflate run. The outcome starts as needsInput, so an empty stream makes no append
// call and reports needsInput with no bytes.
struct Decoded {
    Outcome outcome = Outcome::needsInput;
    Bytes bytes;
};

// Feeds `stream` in pieces of `piece` bytes (kWhole: at once) until the inflater stops asking for more.
Decoded inflate(Inflater::Backend backend, const Bytes& stream, std::size_t piece,
                std::size_t limit = Inflater::noLimit) {
    Inflater inflater(backend);
    EXPECT_EQ(inflater.backend(), backend);
    Decoded decoded;
    CRC<std::uint32_t> crc;
    // For kWhole the step is the stream length, floored at 1 so the step is never zero; the last
    // piece is shortened by the min below.
    const std::size_t step = piece == kWhole ? std::max<std::size_t>(stream.size(), 1) : piece;
    // The loop ends as soon as append returns anything but needsInput, so bytes after an end, an
    // error or an exceeded limit are never offered. With 7-byte pieces and the 5000-byte cut
    // stream, the last call starts at 4998 and gets 2 bytes.
    for (std::size_t at = 0; at < stream.size() && decoded.outcome == Outcome::needsInput; at += step) {
        decoded.outcome =
            inflater.append(stream.data() + at, std::min(step, stream.size() - at), decoded.bytes, crc, limit);
    }
    // The checksum covers exactly the bytes handed out, however they came.
    EXPECT_EQ(crc.value(), zeradetest::crc32Of(decoded.bytes));
    return decoded;
}

// Words, incompressible bytes (stored blocks), a long run and a copy of the words from the far end
// of the 32 KiB window.
Bytes mixedContent() {
    // Fixed seed, so the content and every deflate stream made from it are the same on each run.
    std::mt19937 random(44);
    std::string text;
    while (text.size() < 30000) text += "w" + std::to_string(random() % 700) + (random() % 11 == 0 ? ".\n" : " ");
    Bytes bytes = bytesOf(text);
    for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
    bytes.insert(bytes.end(), 20000, '=');
    // About 60000 bytes are built by now, so the 8000 copied bytes start 32000 from the end. A
    // compressor matching them needs distances near the 32 KiB window limit. The copy spans the
    // end of the words and the start of the random bytes.
    const Bytes farBack(bytes.end() - 32000, bytes.end() - 24000);
    bytes.insert(bytes.end(), farBack.begin(), farBack.end());
    return bytes;
}

std::string fixture(const std::string& name) {
    return std::string(KELVRA_SOURCE_DIR) + "/tests/fixtures/zerade/" + name;
}

// The deflate data of the first member of a ZIP archive made by the zip tool.
Bytes firstMemberData(const std::string& path) {
    // LocalFileHeader::read moves position past the local header, so the subdata that follows
    // starts at the member's compressed bytes and takes exactly compressedSize of them.
    SplitData data({FileWrapper::fromPath(path)});
    Position position{0, 0};
    const auto local = LocalFileHeader::read(data, position);
    return data.subdata(position, local.compressedSize());
}

}  // namespace

TEST(Inflater, BackendsAgreeOnEveryLevelWhateverThePieces) {
    const Bytes plain = mixedContent();
    struct Stream {
        std::string what;
        Bytes data;
    };
    std::vector<Stream> streams;
    // Level 0 yields stored blocks only; levels 1, 6 and 9 compress, and every one must decode
    // back to plain.
    for (int level : {0, 1, 6, 9}) streams.push_back({"zlib level " + std::to_string(level), zeradetest::rawDeflate(plain, level)});
    // The zip tool's member (level 9) decoded by zlib, checked against the archive's own CRC and size.
    const auto entry = ZipFile::open(fixture("mixed.zip"))->entries().at("mixed.bin");
    const Bytes zipped = firstMemberData(fixture("mixed.zip"));
    // The reference output comes from the zlib backend alone. The asserts below tie it to the
    // archive's recorded size and CRC before any backend is compared with it.
    const Decoded reference = inflate(Inflater::Backend::zlib, zipped, kWhole);
    ASSERT_EQ(reference.outcome, Outcome::ended);
    ASSERT_EQ(static_cast<std::int64_t>(reference.bytes.size()), entry->uncompressedSize());
    ASSERT_EQ(zeradetest::crc32Of(reference.bytes), entry->checksum());
    for (const auto backend : Inflater::availableBackends()) {
        SCOPED_TRACE(nameOf(backend));
        // Pieces of 1 and 7 bytes cut through codes and block headers at every possible point.
        for (const std::size_t piece : {kWhole, std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            SCOPED_TRACE(piece);
            for (const auto& stream : streams) {
                SCOPED_TRACE(stream.what);
                const Decoded decoded = inflate(backend, stream.data, piece);
                EXPECT_EQ(decoded.outcome, Outcome::ended);
                EXPECT_TRUE(decoded.bytes == plain);
            }
            const Decoded decoded = inflate(backend, zipped, piece);
            EXPECT_EQ(decoded.outcome, Outcome::ended);
            EXPECT_TRUE(decoded.bytes == reference.bytes);
        }
    }
}

TEST(Inflater, BackendsStopAndFailAlike) {
    const Bytes plain = mixedContent();
    const Bytes deflated = zeradetest::rawDeflate(plain);
    const Bytes text = bytesOf("the quick brown fox jumps over the lazy dog, then the quick brown fox naps");
    Bytes trailing = deflated;
    for (char c : std::string("bytes behind the end")) trailing.push_back(static_cast<std::uint8_t>(c));
    struct Case {
        const char* what;
        Bytes stream;
        std::size_t limit;
        Outcome outcome;
        Bytes bytes;  // compared when the stream ends
    };
    // The two stored-block cases differ only in the two bytes after the length, and only the first
    // decodes. A limit of zero still lets the empty final block end, because it produces nothing.
    // The limits plain.size() and plain.size() - 1 show that the limit is inclusive. With kWhole,
    // the trailing case hands over the extra bytes in the same call, and the inflater must still
    // report ended.
    const std::vector<Case> cases{
        {"stream cut mid-block", Bytes(deflated.begin(), deflated.begin() + 5000), Inflater::noLimit,
         Outcome::needsInput, {}},
        {"stored block", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}, Inflater::noLimit, Outcome::ended,
         bytesOf("hello")},
        {"stored block whose length check is wrong", {0x01, 0x05, 0x00, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o'},
         Inflater::noLimit, Outcome::corrupt, {}},
        {"distance reaching before the stream", zeradetest::rawDeflate(text, 9, text), Inflater::noLimit,
         Outcome::corrupt, {}},
        {"reserved block type", {0x07, 0x00, 0x00, 0x00}, Inflater::noLimit, Outcome::corrupt, {}},
        {"bytes behind the end", trailing, Inflater::noLimit, Outcome::ended, plain},
        {"empty final block", {0x03, 0x00}, 0, Outcome::ended, {}},
        {"output exactly at the limit", deflated, plain.size(), Outcome::ended, plain},
        {"one byte over the limit", deflated, plain.size() - 1, Outcome::overLimit, {}},
        {"anything over a limit of nothing", deflated, 0, Outcome::overLimit, {}},
    };
    for (const auto backend : Inflater::availableBackends()) {
        SCOPED_TRACE(nameOf(backend));
        for (const std::size_t piece : {kWhole, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(piece);
            for (const auto& c : cases) {
                SCOPED_TRACE(c.what);
                const Decoded decoded = inflate(backend, c.stream, piece, c.limit);
                EXPECT_EQ(decoded.outcome, c.outcome);
                // Partial output from the other outcomes is not compared; only its size is bounded
                // below.
                if (c.outcome == Outcome::ended) {
                    EXPECT_TRUE(decoded.bytes == c.bytes);
                }
                // Holds for every case, including overLimit: the bytes handed out never exceed the
                // limit. With noLimit the check is expected to pass for any output size.
                EXPECT_LE(decoded.bytes.size(), c.limit);
            }
        }
    }
}
