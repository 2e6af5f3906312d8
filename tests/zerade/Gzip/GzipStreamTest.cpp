/*
 * Tests GzipStream on every decoder backend that Inflater offers. It decodes a gzip member either
 * in one process call or across many calls that append to a caller's buffer. Output is compared
 * with the plain input, or with the zlib backend's reading of a fixture file, across several piece
 * sizes. The tests also read header fields of a real member and check that damaged or short
 * members throw the matching error in one call or in pieces. A failing final call must leave the
 * caller's buffer as it was.
 */
#include <gtest/gtest.h>

#include <random>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "tests/zerade/ErrorNames.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Gzip/GzipError.h"
#include "Zerade/Gzip/GzipStream.h"
#include "Zerade/Shared/CompressionError.h"
#include "Zerade/Shared/FileWrapper.h"

using namespace zerade;
using zeradetest::bytesOf;
using zeradetest::named;
using zeradetest::thrownBy;

namespace {

// Text that compresses well but not trivially: several times the decoder's output area.
Bytes sampleText() {
    // A fixed seed makes every run build the same text of at least 300000 bytes: words numbered 0
    // to 499, about one in nine followed by a newline.
    std::mt19937 random(9);
    std::string text;
    while (text.size() < 300000) text += "word" + std::to_string(random() % 500) + (random() % 9 == 0 ? "\n" : " ");
    return bytesOf(text);
}

// Trace label for a backend; anything other than isal prints as zlib.
const char* nameOf(Inflater::Backend backend) { return backend == Inflater::Backend::isal ? "isal" : "zlib"; }

// Decodes piece by piece into one buffer, as a streaming caller does.
Bytes decodeInPieces(const Bytes& member, std::size_t piece, std::size_t* emptyCalls = nullptr,
                     Inflater::Backend backend = Inflater::defaultBackend()) {
    GzipStream stream(backend);
    Bytes out;
    std::size_t at = 0;
    // The do-while makes even an empty member get one call, with n = 0 and last set, so GzipStream
    // sees the end of input.
    do {
        const std::size_t n = std::min(piece, member.size() - at);
        // last is true only on the call that reaches the member's end.
        const bool last = at + n >= member.size();
        const std::size_t before = out.size();
        stream.process(member.data() + at, n, last, out);
        // Counts calls that appended nothing to out.
        if (out.size() == before && emptyCalls) ++*emptyCalls;
        at += n;
    } while (at < member.size());
    return out;
}

std::string decodeError(const Bytes& member, Inflater::Backend backend) {
    // One-shot decode on a fresh stream, reduced to the kind and code of what it throws.
    return thrownBy([&] {
        GzipStream stream(backend);
        stream.process(member);
    });
}

}  // namespace

TEST(GzipStream, IdenticalOutputWhateverThePiecesAndTheDecoder) {
    const Bytes plain = sampleText();
    const Bytes member = zeradetest::gzipOf(plain);
    // Made by the gzip tool at level 9 from mixed text, binary and runs; the footer check pins the result.
    const auto mixed = FileWrapper::fromPath(std::string(KELVRA_SOURCE_DIR) + "/tests/fixtures/zerade/mixed.bin.gz")
                           ->regularFileContents();
    ASSERT_TRUE(mixed);
    // The zlib reading of the fixture is the reference that every backend and piece size must
    // match.
    const Bytes mixedPlain = GzipStream(Inflater::Backend::zlib).process(*mixed);
    for (const auto backend : Inflater::availableBackends()) {
        SCOPED_TRACE(nameOf(backend));
        EXPECT_EQ(GzipStream(backend).process(member), plain);
        // Compared with == so that a failure does not print both large buffers.
        EXPECT_TRUE(GzipStream(backend).process(*mixed) == mixedPlain);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            SCOPED_TRACE(piece);
            std::size_t emptyCalls = 0;
            EXPECT_EQ(decodeInPieces(member, piece, &emptyCalls, backend), plain);
            if (piece == 1) {
                EXPECT_GE(emptyCalls, 10u);  // the header's bytes and the held-back tail give nothing
            }
            EXPECT_TRUE(decodeInPieces(*mixed, piece, nullptr, backend) == mixedPlain);
        }
    }
}

TEST(GzipStream, OneNonFinalCallReturnsEverythingItCanDecode) {
    const Bytes plain = sampleText();
    const Bytes member = zeradetest::gzipOf(plain);
    GzipStream stream;
    // Everything but the eight-byte footer, marked as not last.
    const Bytes first = stream.process(member.data(), member.size() - 8, false);
    // More than one decoder pass of output from a single call shows that the call keeps decoding
    // until its input is used up.
    EXPECT_GT(first.size(), Inflater::passSize);
    // The footer alone, with last set, yields the remaining output and passes the checks.
    const Bytes rest = stream.process(member.data() + member.size() - 8, 8, true);
    Bytes all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, plain);
}

TEST(GzipStream, RealMemberWithNameAndTime) {
    auto contents = FileWrapper::fromPath(std::string(KELVRA_SOURCE_DIR) + "/tests/fixtures/zerade/notes.txt.gz")
                        ->regularFileContents();
    ASSERT_TRUE(contents);
    GzipStream stream;
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += "Line of notes.\n";
    EXPECT_EQ(stream.process(*contents), bytesOf(expected));
    // The name and modification time come from the member's header and can be read after process.
    EXPECT_EQ(stream.originalFileName(), std::optional<std::string>("notes.txt"));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(stream.lastModification()->time_since_epoch()).count(),
              1709210096);
}

TEST(GzipStream, DamagedMembersFailAndNeverHang) {
    // 5000 'z' bytes followed by "end", a small member to damage.
    const Bytes plain = bytesOf(std::string(5000, 'z') + "end");
    const Bytes member = zeradetest::gzipOf(plain);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
    };
    Bytes wrongCrc = member;
    // Flips the lowest bit of the stored CRC-32, the first four of the eight footer bytes.
    wrongCrc[wrongCrc.size() - 8] ^= 1;
    Bytes wrongSize = member;
    // Flips the lowest bit of the stored uncompressed size, the last four footer bytes.
    wrongSize[wrongSize.size() - 4] ^= 1;
    Bytes damaged = member;
    // Overwrites the six bytes at offsets 10 to 15 with 0xFF, just past the fixed ten-byte header.
    for (std::size_t i = 10; i < 16; ++i) damaged[i] = 0xFF;
    Bytes truncated(member.begin(), member.begin() + static_cast<long>(member.size() / 2));
    // 18 = 10 header bytes + 8, the footer's size, which leaves nothing for the decoder.
    Bytes headerOnly(member.begin(), member.begin() + 18);
    Bytes trailing = member;
    // Eight zero bytes after the member; the case expects a data checksum failure rather than any
    // complaint about extra input.
    trailing.insert(trailing.end(), 8, 0);
    // Inputs that end before a complete header and footer, including no bytes at all, report
    // invalidFooter.
    const std::vector<Case> cases{
        {"wrong CRC", wrongCrc, named<GzipError>(GzipError::invalidDataChecksum)},
        {"wrong size", wrongSize, named<GzipError>(GzipError::invalidUncompressedFileSize)},
        {"damaged deflate data", damaged, named<CompressionError>(CompressionError::processingError)},
        {"truncated deflate data", truncated, named<CompressionError>(CompressionError::processingError)},
        {"header and footer but no data", headerOnly, named<CompressionError>(CompressionError::processingError)},
        {"zero bytes behind the member", trailing, named<GzipError>(GzipError::invalidDataChecksum)},
        {"nothing", Bytes{}, named<GzipError>(GzipError::invalidFooter)},
        {"header start only", Bytes(member.begin(), member.begin() + 5), named<GzipError>(GzipError::invalidFooter)},
        {"header cut before its end", Bytes(member.begin(), member.begin() + 9), named<GzipError>(GzipError::invalidFooter)},
        {"not gzip", bytesOf("plain text, certainly"), named<GzipError>(GzipError::wrongSignature)},
    };
    for (const auto backend : Inflater::availableBackends()) {
        SCOPED_TRACE(nameOf(backend));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(decodeError(c.bytes, backend), c.expected);
            // The same input in 3-byte pieces must fail with the same error instead of waiting for
            // more.
            EXPECT_EQ(thrownBy([&] { decodeInPieces(c.bytes, 3, nullptr, backend); }), c.expected);
        }
    }
}

TEST(GzipStream, AFailedCallLeavesTheCallersBufferAsItWas) {
    const Bytes plain = sampleText();
    Bytes member = zeradetest::gzipOf(plain);
    // Corrupts the stored CRC so that only the final call fails.
    member[member.size() - 8] ^= 1;
    GzipStream stream;
    Bytes out = bytesOf("kept");
    // The first half, marked not last, appends decoded bytes after "kept".
    stream.process(member.data(), member.size() / 2, false, out);
    EXPECT_GT(out.size(), 4u);
    // Trims back to "kept" so the check below sees only what the failing call might add.
    out.resize(4);
    const std::size_t rest = member.size() - member.size() / 2;
    EXPECT_EQ(thrownBy([&] { stream.process(member.data() + member.size() / 2, rest, true, out); }),
              named<GzipError>(GzipError::invalidDataChecksum));
    // The failing final call appended nothing.
    EXPECT_EQ(out, bytesOf("kept"));
}
