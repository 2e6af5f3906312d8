/*
 * Tests ZipFile on archives that ZipBuilder writes in memory or to temporary files. Covered are
 * listing and reading members, leaving out resource-fork members, rejecting duplicate names,
 * decoding the archive comment, and failing the opening on each structural fault the builder can
 * inject. Most tests start from threeMembers, change one builder field, open the builder's segment
 * wrappers, and compare the contents or the name of the thrown error. Split archives are checked
 * both as in-memory segment lists and as files named by extension, whose disk order segmentNumbers
 * derives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TempDir.h"
#include "tests/zerade/ErrorNames.h"
#include "tests/zerade/ZipBuilder.h"
#include "Zerade/Zip/VudurError.h"
#include "Zerade/Zip/ZipError.h"
#include "Zerade/Zip/ZipFile.h"

using namespace zerade;
using zeradetest::bytesOf;
using zeradetest::MemberSpec;
using zeradetest::named;
using zeradetest::thrownBy;
using zeradetest::ZipBuilder;

namespace {

MemberSpec member(const std::string& name, const std::string& text, bool deflate = true) {
    MemberSpec m;
    m.name = name;
    m.plain = bytesOf(text);
    m.deflate = deflate;
    return m;
}

// Two deflated members and one stored member of 3000 bytes, so both methods are present by
// default.
ZipBuilder threeMembers() {
    ZipBuilder b;
    b.add(member("a.txt", "alpha alpha alpha"));
    b.add(member("dir/b.txt", "beta"));
    b.add(member("c.bin", std::string(3000, 'c'), false));
    return b;
}

// Gives the name of the error that open throws, or the no-error text when the opening succeeds.
std::string openError(const ZipBuilder& b) {
    return thrownBy([&] { ZipFile::open(b.wrappers()); });
}

std::set<std::string> sorted(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

}  // namespace

TEST(ZipFile, ListsAndReadsMembers) {
    auto zip = ZipFile::open(threeMembers().wrappers());
    // filenamesInDirectoryOrder keeps the central directory's order; the iterator's names are
    // compared only as a set.
    EXPECT_EQ(zip->filenamesInDirectoryOrder(), (std::vector<std::string>{"a.txt", "dir/b.txt", "c.bin"}));
    std::set<std::string> iterated;
    auto it = zip->makeIterator();
    while (auto name = it.next()) iterated.insert(*name);
    EXPECT_EQ(iterated, sorted(zip->filenames()));
    EXPECT_EQ(iterated.size(), 3u);
    EXPECT_EQ(zip->read("dir/b.txt"), bytesOf("beta"));
    // For a missing name, read throws doesNotExist while the subscript returns an empty optional.
    EXPECT_EQ((*zip)["c.bin"], std::optional<Bytes>(Bytes(3000, 'c')));
    EXPECT_FALSE(zip->comment().has_value());
    EXPECT_EQ(thrownBy([&] { zip->read("nope"); }), named<FileError>(FileError::doesNotExist));
    EXPECT_FALSE((*zip)["nope"].has_value());
}

TEST(ZipFile, ResourceForkMembersAreLeftOutButCounted) {
    ZipBuilder b;
    b.add(member("a.txt", "a"));
    // Both fork members share one name, yet no duplicateFileName is raised, and neither can be
    // read by name.
    b.add(member("__MACOSX/._a.txt", "fork"));
    b.add(member("__MACOSX/._a.txt", "fork again"));
    auto zip = ZipFile::open(b.wrappers());
    EXPECT_EQ(zip->filenames(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(thrownBy([&] { zip->read("__MACOSX/._a.txt"); }), named<FileError>(FileError::doesNotExist));
}

TEST(ZipFile, DuplicateNamesFailTheOpening) {
    ZipBuilder same;
    same.add(member("x", "1")).add(member("x", "2"));
    EXPECT_EQ(openError(same), named<ZipError>(ZipError::duplicateFileName));
    ZipBuilder invalidNames;
    MemberSpec first = member("", "1"), second = member("", "2");
    // Both raw names are invalid UTF-8, so each becomes the empty name, and the two collide.
    first.rawName = Bytes{0xC3, 0x28};
    second.rawName = Bytes{0xFF};
    invalidNames.add(first).add(second);
    EXPECT_EQ(openError(invalidNames), named<ZipError>(ZipError::duplicateFileName));
}

TEST(ZipFile, ArchiveCommentIsTextWhenValidUtf8) {
    ZipBuilder b = threeMembers();
    b.comment = bytesOf("r\xC3\xA9sum\xC3\xA9");
    EXPECT_EQ(ZipFile::open(b.wrappers())->comment(), std::optional<std::string>("r\xC3\xA9sum\xC3\xA9"));
    // A trailing 0xFF makes the comment invalid UTF-8, which is reported as no comment.
    b.comment = Bytes{'a', 0xFF};
    EXPECT_FALSE(ZipFile::open(b.wrappers())->comment().has_value());
}

TEST(ZipFile, SubscriptTurnsExtractionFailuresIntoNone) {
    ZipBuilder b;
    MemberSpec bzip2 = member("packed", "data", false);
    bzip2.method = 12;
    b.add(bzip2);
    auto zip = ZipFile::open(b.wrappers());
    // The subscript turns the unsupportedCompression error that read throws into an empty
    // optional.
    EXPECT_FALSE((*zip)["packed"].has_value());
    EXPECT_EQ(thrownBy([&] { zip->read("packed"); }), named<VudurError>(VudurError::unsupportedCompression));
}

TEST(ZipFile, StructuralFaultsFailTheOpening) {
    struct Case {
        const char* what;
        std::function<void(ZipBuilder&)> change;
        std::string expected;
    };
    // Each case changes one thing in the three-member archive: the end record's offset, size,
    // count or disk number, or a byte after that record. The zip64 cases add a stray gap, a
    // locator that disagrees or counts a second disk, an offset beyond the signed 64-bit range,
    // and a size that overflows when added to the offset. The last case shows that the zip64 form
    // itself opens.
    const std::vector<Case> cases{
        {"directory offset beyond the end record", [](ZipBuilder& b) { b.endDirectoryOffset = 100000; },
         named<ZipError>(ZipError::invalidCentralDirectoryOffset)},
        {"directory size past the end record", [](ZipBuilder& b) { b.endDirectorySize = 100000; },
         named<ZipError>(ZipError::invalidCentralDirectoryLength)},
        {"directory size too small", [](ZipBuilder& b) { b.endDirectorySize = 10; },
         named<ZipError>(ZipError::invalidCentralDirectoryLength)},
        {"entry count differs", [](ZipBuilder& b) { b.endTotalEntries = 4; },
         named<ZipError>(ZipError::invalidNumberOfCentralDirectoryEntries)},
        {"end record claims more disks", [](ZipBuilder& b) { b.endDiskNumber = 1; },
         named<FileError>(FileError::segmentMissing)},
        {"bytes behind the end record", [](ZipBuilder& b) { b.afterEndRecord = Bytes{1}; },
         named<ZipError>(ZipError::unexpectedBytes)},
        {"zip64 stray bytes before the locator",
         [](ZipBuilder& b) {
             b.zip64 = true;
             b.bytesBeforeLocator = Bytes{0, 0};
         },
         named<ZipError>(ZipError::unexpectedBytes)},
        {"zip64 locator disagrees with the end record",
         [](ZipBuilder& b) {
             // Splitting after 100 bytes puts the end on a second disk, while the end record is
             // forced to name disk 0.
             b.zip64 = true;
             b.segmentSizes = {100};
             b.endDiskNumber = 0;
         },
         named<ZipError>(ZipError::conflictingValues)},
        {"zip64 locator counts more disks",
         [](ZipBuilder& b) {
             b.zip64 = true;
             b.locatorDisks = 2;
         },
         named<FileError>(FileError::segmentMissing)},
        {"zip64 offset beyond any signed position",
         [](ZipBuilder& b) {
             b.zip64 = true;
             // One more than the largest signed 64-bit position.
             b.zip64DirectoryOffset = 0x8000000000000000ull;
         },
         named<ZipError>(ZipError::invalidCentralDirectoryOffset)},
        {"zip64 size overflowing the offset",
         [](ZipBuilder& b) {
             b.zip64 = true;
             // The largest signed 64-bit value as the size overflows once the directory's offset
             // is added to it.
             b.zip64DirectorySize = 0x7FFFFFFFFFFFFFFFull;
         },
         named<ZipError>(ZipError::invalidCentralDirectoryLength)},
        {"zip64 well formed", [](ZipBuilder& b) { b.zip64 = true; }, "no error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBuilder b = threeMembers();
        c.change(b);
        EXPECT_EQ(openError(b), c.expected);
    }
}

TEST(ZipFile, EmptyArchivesAndNonArchives) {
    ZipBuilder empty;
    // An archive with no members opens and lists nothing. No segments at all fail as
    // endOfFileReached, and text without an end record fails as
    // endOfCentralDirectoryRecordMissing.
    EXPECT_TRUE(ZipFile::open(empty.wrappers())->filenames().empty());
    EXPECT_EQ(thrownBy([] { ZipFile::open(std::vector<FileWrapperPtr>{}); }), named<FileError>(FileError::endOfFileReached));
    EXPECT_EQ(thrownBy([] { ZipFile::open(FileWrapper::fromBytes(bytesOf("not an archive at all, just text"))); }),
              named<ZipError>(ZipError::endOfCentralDirectoryRecordMissing));
    testsupport::TempDir dir;
    // A folder path fails with readFailed.
    EXPECT_EQ(thrownBy([&] { ZipFile::open(dir.path().string()); }), named<FileError>(FileError::readFailed));
}

// A comment may legitimately contain the end record's signature; the real record further back is used.
TEST(ZipFile, CommentHoldingTheEndSignatureStillOpens) {
    ZipBuilder b = threeMembers();
    b.comment = Bytes{'P', 'K', 5, 6, ' ', 'i', 'n', ' ', 'a', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't', '.', '.', '.', '.',
                      '.', '.', '.', '.', '.'};
    auto zip = ZipFile::open(b.wrappers());
    EXPECT_EQ(zip->filenames().size(), 3u);
    // With no real record behind the false one, the false one's error stands.
    Bytes onlyFalse = b.comment;
    // Forty 'x' bytes followed by the comment make a file whose only signature is the false one,
    // which fails as incomplete.
    onlyFalse.insert(onlyFalse.begin(), 40, 'x');
    EXPECT_EQ(thrownBy([&] { ZipFile::open(FileWrapper::fromBytes(onlyFalse)); }), named<ZipError>(ZipError::incomplete));
}

TEST(ZipFile, SplitArchiveInMemoryAndSegmentCounts) {
    ZipBuilder b = threeMembers();
    // Three sized segments plus the remainder give four wrappers.
    b.segmentSizes = {30, 50, 64};
    auto segments = b.wrappers();
    ASSERT_EQ(segments.size(), 4u);
    auto zip = ZipFile::open(segments);
    for (const auto& name : zip->filenames()) EXPECT_TRUE((*zip)[name].has_value()) << name;
    EXPECT_EQ(zip->read("c.bin"), Bytes(3000, 'c'));

    auto fewer = segments;
    // Without the first segment the set is one disk short, giving segmentMissing; an extra leading
    // segment gives tooManySegments.
    fewer.erase(fewer.begin());
    EXPECT_EQ(thrownBy([&] { ZipFile::open(fewer); }), named<FileError>(FileError::segmentMissing));
    auto more = segments;
    more.insert(more.begin(), FileWrapper::fromBytes(Bytes(10, 0)));
    EXPECT_EQ(thrownBy([&] { ZipFile::open(more); }), named<FileError>(FileError::tooManySegments));
}

TEST(ZipFile, SegmentFilesAreOrderedByExtension) {
    // Each .zNN file takes its number, and the .zip file takes the count of names, so with three
    // names a.zip is 3.
    EXPECT_EQ(ZipFile::segmentNumbers({"a.z02", "a.zip", "a.z01"}), (std::vector<std::int64_t>{2, 3, 1}));
    // A number needs no leading zero and may carry a plus sign, and a folder in the path is
    // ignored.
    EXPECT_EQ(ZipFile::segmentNumbers({"a.z+2", "x/a.zip", "a.z1"}), (std::vector<std::int64_t>{2, 3, 1}));
    const std::string invalid = named<FileError>(FileError::invalidSegmentFileExtension);
    // Each bad name is listed with a.z01 and a.zip. a.z03 fails because a.zip already takes 3; a
    // missing or zero number, a sign other than plus, a space, upper case and other endings fail
    // as well.
    for (const std::string bad : {"a.z", "a.zx", "a.z0", "a.zip2", "a.ZIP", "a.Z01", "a", "a.z03", "a.z-1", "a.z 1"}) {
        EXPECT_EQ(thrownBy([&] { ZipFile::segmentNumbers({bad, "a.z01", "a.zip"}); }), invalid) << bad;
    }

    testsupport::TempDir dir;
    ZipBuilder b = threeMembers();
    b.segmentSizes = {60, 60};
    // Segments of 60 and 60 bytes split the archive into three parts, written as set.z01, set.z02
    // and set.zip.
    const auto parts = b.buildSegments();
    const std::vector<std::string> names{"set.z01", "set.z02", "set.zip"};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        paths.push_back(dir.write(names[i], std::string(parts[i].begin(), parts[i].end())).string());
    }
    // The paths are given out of order, and the extensions restore it.
    auto zip = ZipFile::openSegments({paths[1], paths[2], paths[0]});
    EXPECT_EQ(zip->read("a.txt"), bytesOf("alpha alpha alpha"));
    // Without set.z02, set.zip becomes number 2 and the numbering is valid, but the archive's
    // third disk is absent, giving segmentMissing. With set.z02 and set.zip, both claim number 2,
    // which is an invalid extension.
    EXPECT_EQ(thrownBy([&] { ZipFile::openSegments({paths[0], paths[2]}); }), named<FileError>(FileError::segmentMissing));
    EXPECT_EQ(thrownBy([&] { ZipFile::openSegments({paths[1], paths[2]}); }), invalid);
    EXPECT_EQ(thrownBy([] { ZipFile::openSegments({}); }), named<FileError>(FileError::endOfFileReached));
}
