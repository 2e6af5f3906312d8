/*
 * Exercises FileAttributes::read, which gives an empty result for a missing path and otherwise
 * reports kind, size, name, type, link count, dates, owner and deletability for the path itself,
 * without following a final symbolic link. Each test builds its files in a TempDir, and dir.write
 * creates any parent folders it needs. The last test needs root: it gives files to the nobody
 * account, then asks the deletability questions again from a child running as nobody, because the
 * answer depends on who asks.
 */
#include "platform/foundation/FileAttributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "AsUser.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using platform::foundation::FileAttributes;

TEST(FileAttributes, KindsSizesAndFlagsWithoutFollowingLinks) {
    testsupport::TempDir dir;
    // Five bytes, so size() must report exactly 5.
    dir.write("plain.jpg", "12345");
    dir.write(".dot", "");
    // Writing into Tool.app/Contents makes Tool.app a directory whose name ends in .app, the shape
    // that counts as a package.
    dir.write("Tool.app/Contents/x", "x");
    // A regular file with the same suffix, to show that the suffix alone does not make a package.
    dir.write("file.app", "not a folder");
    // The target is relative and resolved against dir; read must describe the link itself.
    fs::create_symlink("plain.jpg", dir.path() / "alias");

    auto file = FileAttributes::read((dir.path() / "plain.jpg").string());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isRegular());
    EXPECT_EQ(file->size(), 5);
    EXPECT_EQ(file->name(), "plain.jpg");
    EXPECT_FALSE(file->isHidden());
    // The file holds "12345", not JPEG data, so the type and its description come from the name
    // alone.
    EXPECT_EQ(file->contentType(), "public.jpeg");
    EXPECT_EQ(file->typeDescription(), "JPEG image");
    EXPECT_EQ(file->iconName(), "image-x-generic");

    auto hidden = FileAttributes::read((dir.path() / ".dot").string());
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(hidden->size(), 0);

    auto package = FileAttributes::read((dir.path() / "Tool.app").string());
    ASSERT_TRUE(package);
    EXPECT_TRUE(package->isDirectory());
    EXPECT_TRUE(package->isPackage());
    // Directories report no size at all rather than zero.
    EXPECT_FALSE(package->size().has_value());
    EXPECT_EQ(package->contentType(), "com.apple.application-bundle");

    auto notPackage = FileAttributes::read((dir.path() / "file.app").string());
    ASSERT_TRUE(notPackage);
    EXPECT_FALSE(notPackage->isPackage());

    auto link = FileAttributes::read((dir.path() / "alias").string());
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isSymlink());
    // No size and a link content type show that the link itself was examined, not the five-byte
    // file it points to.
    EXPECT_FALSE(link->size().has_value());
    EXPECT_EQ(link->contentType(), "public.symlink");

    EXPECT_FALSE(FileAttributes::read((dir.path() / "missing").string()));
}

TEST(FileAttributes, LinkCountOfTheInode) {
    testsupport::TempDir dir;
    const auto first = dir.write("first", "x");
    EXPECT_EQ(FileAttributes::read(first.string())->status().linkCount, 1u);
    // Both names now share one inode, so reading either name gives a count of 2.
    fs::create_hard_link(first, dir.path() / "second");
    EXPECT_EQ(FileAttributes::read(first.string())->status().linkCount, 2u);
    EXPECT_EQ(FileAttributes::read((dir.path() / "second").string())->status().linkCount, 2u);
}

TEST(FileAttributes, DatesAndAllocatedSize) {
    testsupport::TempDir dir;
    const fs::path sparse = dir.path() / "sparse";
    {
        const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 64 << 20 is 67108864 bytes; extending with ftruncate writes no data, so on file systems
        // with holes the blocks stay unallocated and allocatedSize falls below size.
        ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
        ::close(fd);
    }
    // times[0] is the access time and times[1] the modification time: 1200000000 s plus 500 ns,
    // which modificationDate must return to the nanosecond.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, sparse.c_str(), times, 0), 0);

    auto attributes = FileAttributes::read(sparse.string());
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size(), 64 << 20);
    EXPECT_LT(attributes->allocatedSize(), 64 << 20);
    EXPECT_EQ(attributes->modificationDate(),
              platform::foundation::FileTime(std::chrono::seconds(1200000000) + std::chrono::nanoseconds(500)));
    // Birth time when the file system keeps one (then it is now-ish), else the modification date.
    if (attributes->status().hasBirthDate) {
        EXPECT_GT(attributes->creationDate(), attributes->modificationDate());
    } else {
        EXPECT_EQ(attributes->creationDate(), attributes->modificationDate());
    }
}

TEST(FileAttributes, OwnerAndDeletableHonourTheStickyBit) {
    if (!testsupport::canChangeOwners()) GTEST_SKIP() << "needs root to make files of another account";
    testsupport::TempDir dir;
    // Opens the temp folder to every account so that the child running as nobody can reach the
    // paths below it.
    fs::permissions(dir.path(), fs::perms::all);
    const uid_t nobody = testsupport::kNobodyUid;
    const gid_t group = testsupport::kNobodyGid;

    // sticky/: world-writable with the sticky bit, like /tmp.
    const fs::path sticky = dir.path() / "sticky";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
    dir.write("sticky/roots", "r");
    dir.write("sticky/nobodys", "n");
    // Only nobodys changes owner; roots stays with root, who created it.
    ASSERT_EQ(::chown((sticky / "nobodys").c_str(), nobody, group), 0);
    // closed/: only root may write.
    dir.write("closed/file", "c");
    ASSERT_EQ(::chown((dir.path() / "closed/file").c_str(), nobody, group), 0);
    // open/: world-writable, not sticky.
    dir.write("open/roots", "o");
    // Makes open/ writable by every account, with no sticky bit.
    fs::permissions(dir.path() / "open", fs::perms::all);

    auto owned = FileAttributes::read((sticky / "nobodys").string());
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->ownerName(), "nobody");
    EXPECT_EQ(FileAttributes::read((sticky / "roots").string())->ownerName(), "root");
    EXPECT_TRUE(owned->isDeletable());  // root may remove anything in a writable folder

    const std::string root = dir.path().string();
    auto answers = testsupport::runAsNobody([root] {
        std::string text;
        // Expected answers in order: 0 because the sticky bit stops nobody from removing root's
        // file, 1 for nobody's own file, 0 for closed/, 1 because open/ lets anyone remove
        // entries, and 0 for open/none, which does not exist.
        for (const char* path : {"/sticky/roots", "/sticky/nobodys", "/closed/file", "/open/roots", "/open/none"}) {
            text += FileAttributes::isDeletablePath(root + path) ? "1" : "0";
        }
        // The child returns its answers as text, because it runs in another process.
        return text + " " + FileAttributes::currentUserName();
    });
    ASSERT_EQ(answers.exitCode, 0) << answers.output;
    EXPECT_EQ(answers.output, "01010 nobody");
    // Even for root, removing / is reported as not possible.
    EXPECT_FALSE(FileAttributes::isDeletablePath("/"));
}
