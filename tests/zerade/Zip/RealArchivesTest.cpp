/*
 * Checks ZipFile on archives from the fixtures folder against their known contents: listing,
 * reading and the errors raised. The fixtures cover a plain archive with a folder, an empty member
 * and a UTF-8 name, a two-part split set, zip64, stored and data-descriptor variants, encrypted
 * and bzip2 members, and a comment that starts with the end record's signature. kHello and kNotes
 * hold the expected bytes of a.txt and docs/notes.txt, which several archives share.
 */
#include <gtest/gtest.h>

#include <set>

#include "KelvraVersion.h"
#include "tests/zerade/ErrorNames.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Zip/VudurError.h"
#include "Zerade/Zip/ZipFile.h"

// Archives made by the zip tool (tests/fixtures/zerade/make-fixtures.sh).
using namespace zerade;
using zeradetest::bytesOf;
using zeradetest::named;
using zeradetest::thrownBy;

namespace {

std::string fixture(const std::string& name) { return std::string(KELVRA_SOURCE_DIR) + "/tests/fixtures/zerade/" + name; }

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const Bytes kHello = bytesOf("hello world\n");
// 400 copies of a 15-byte line give the 6000 expected bytes of docs/notes.txt.
const Bytes kNotes = bytesOf(repeat("Line of notes.\n", 400));

}  // namespace

TEST(RealArchives, PlainArchiveWithFoldersEmptyMembersAndUtf8Names) {
    auto zip = ZipFile::open(fixture("plain.zip"));
    // Names come in central directory order. The folder entry docs/ is listed and reads as empty,
    // like empty.txt.
    EXPECT_EQ(zip->filenamesInDirectoryOrder(),
              (std::vector<std::string>{"a.txt", "docs/", "docs/notes.txt", "empty.txt", "\xC3\xA9t\xC3\xA9.txt"}));
    EXPECT_EQ(zip->read("a.txt"), kHello);
    EXPECT_EQ(zip->read("docs/notes.txt"), kNotes);
    EXPECT_TRUE(zip->read("empty.txt").empty());
    EXPECT_TRUE(zip->read("docs/").empty());
    EXPECT_EQ(zip->read("\xC3\xA9t\xC3\xA9.txt"), bytesOf("summer\n"));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  zip->entries().at("a.txt")->lastModification().time_since_epoch())
                  .count(),
              1709210096);  // 2024-02-29 12:34:56 UTC
}

TEST(RealArchives, SplitSetOpensFromItsSegmentsInAnyOrder) {
    // The .zip segment is passed before .z01, so the disk order comes from the file extensions,
    // not from the argument order.
    auto zip = ZipFile::openSegments({fixture("plain-split.zip"), fixture("plain-split.z01")});
    EXPECT_EQ(zip->fileData().numberOfDisks(), 2);
    const Bytes hex = zip->read("hex.txt");
    EXPECT_EQ(hex.size(), 200000u);
    EXPECT_EQ(zeradetest::crc32Of(hex), 0x7fab9f50u);
    EXPECT_EQ(zip->read("a.txt"), kHello);
    EXPECT_EQ(zip->read("docs/notes.txt"), kNotes);
    // Opening only the last segment of the two-disk set fails with segmentMissing.
    EXPECT_EQ(thrownBy([] { ZipFile::open(fixture("plain-split.zip")); }), named<FileError>(FileError::segmentMissing));
}

TEST(RealArchives, Zip64StoredAndDataDescriptorArchives) {
    // The three variants store the same two files in different ways, and each must read back the
    // same bytes.
    for (const char* name : {"zip64.zip", "stored.zip", "descriptor.zip"}) {
        SCOPED_TRACE(name);
        auto zip = ZipFile::open(fixture(name));
        EXPECT_EQ(zip->read("a.txt"), kHello);
        EXPECT_EQ(zip->read("docs/notes.txt"), kNotes);
    }
}

TEST(RealArchives, UnsupportedMembersAreListedButNotExtracted) {
    // Unsupported members stay listed; the error comes only when their data is read.
    auto encrypted = ZipFile::open(fixture("encrypted.zip"));
    EXPECT_EQ(encrypted->filenames(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(thrownBy([&] { encrypted->read("a.txt"); }), named<VudurError>(VudurError::unsupportedEncryption));
    auto bzip2 = ZipFile::open(fixture("bzip2.zip"));
    EXPECT_EQ(thrownBy([&] { bzip2->read("docs/notes.txt"); }), named<VudurError>(VudurError::unsupportedCompression));
}

TEST(RealArchives, CommentWithAFalseEndSignature) {
    auto zip = ZipFile::open(fixture("false-signature.zip"));
    EXPECT_EQ(zip->read("a.txt"), kHello);
    // The reader must pass over the signature inside the comment and use the real end record. The
    // whole comment, signature included, comes back as text.
    EXPECT_EQ(zip->comment(), std::optional<std::string>(std::string("PK\x05\x06 opens this comment, which runs on long enough to be searched")));
}
