/*
 * Tests for PathGuard's checks on paths and its remove, move and shred operations, each built on a
 * fresh TempDir fixture. Bad path spellings are refused before anything touches the disk. Removal
 * must unlink the links it meets rather than follow them. Every operation refuses a path that
 * passes through a parent folder replaced by a link. Moves never overwrite a destination and
 * create at most one missing folder level.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "helper-tool/PathGuard.h"

namespace fs = std::filesystem;
using helper::PathGuard;

namespace {

// Returns the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PathGuard, RefusesPathsThatAreNotAbsoluteAndNormalised) {
    struct Case {
        std::string path;
        bool refused;
    };
    // Refused are the empty path, relative paths, the bare root, any "." or ".." component,
    // doubled or trailing slashes and an embedded NUL. Names that only contain dots or non-ASCII
    // letters pass.
    for (const auto& c : std::vector<Case>{{"", true},
                                           {"relative/file", true},
                                           {"/", true},
                                           {"/tmp/../etc/shadow", true},
                                           {"/tmp/./x", true},
                                           {"/tmp//x", true},
                                           {"/tmp/x/", true},
                                           {"/..", true},
                                           {std::string("/tmp/a\0b", 8), true},
                                           {"/tmp/x", false},
                                           {"/tmp/..x/...", false},
                                           {"/a b/ü", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathGuard::refusal(c.path).has_value(), c.refused);
    }
}

TEST(PathGuard, RemovesFoldersWithoutFollowingTheLinksInside) {
    testsupport::TempDir dir;
    const auto outside = dir.write("outside/keep.txt", "precious");
    dir.write("victim/a/b.txt", "b");
    dir.write("victim/c.txt", "c");
    // One link to a folder sits deep inside the tree and one link to a file sits at its top, so
    // both nested and top-level links are covered.
    fs::create_symlink(dir.path() / "outside", dir.path() / "victim/a/link-to-folder");
    fs::create_symlink(outside, dir.path() / "victim/link-to-file");

    std::string error;
    ASSERT_TRUE(PathGuard::removeItem((dir.path() / "victim").string(), error)) << error;
    EXPECT_FALSE(fs::exists(dir.path() / "victim"));
    // The linked file outside the tree keeps its content, so removal unlinked the links instead of
    // descending through them.
    EXPECT_EQ(read(outside), "precious");

    // A second removal of the same path fails, and the error text is the system's message for a
    // missing entry.
    EXPECT_FALSE(PathGuard::removeItem((dir.path() / "victim").string(), error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(PathGuard, RefusesALinkSwappedInForAParentFolder) {
    testsupport::TempDir dir;
    const auto target = dir.write("protected/file.txt", "keep");
    fs::create_directory(dir.path() / "user");
    // The user's folder is replaced by a link into a folder the user could not touch.
    fs::remove(dir.path() / "user");
    fs::create_directory_symlink(dir.path() / "protected", dir.path() / "user");
    const std::string throughLink = (dir.path() / "user/file.txt").string();

    std::string error;
    EXPECT_FALSE(PathGuard::removeItem(throughLink, error));
    EXPECT_FALSE(error.empty());
    // Move and shred get the same path through the link and must refuse it just as removal did.
    EXPECT_FALSE(PathGuard::moveItem(throughLink, (dir.path() / "moved.txt").string(), true, error));
    kelvra::ShredFileService::Result result;
    std::string removeError;
    EXPECT_FALSE(PathGuard::shredItem(throughLink, kelvra::ShredFileService::kDefaultOneBufferLimit, result,
                                      removeError));
    EXPECT_EQ(read(target), "keep");

    // The link itself, named as the last component, is removed as a link.
    ASSERT_TRUE(PathGuard::removeItem((dir.path() / "user").string(), error)) << error;
    EXPECT_EQ(read(target), "keep");
}

TEST(PathGuard, MovesNeverReplaceAnExistingDestinationAndMakeOnlyItsFolder) {
    testsupport::TempDir dir;
    const auto source = dir.write("src/item", "new");
    const auto existing = dir.write("dst/item", "old");
    std::string error;
    // The source and the existing destination both keep their content after the refused move.
    EXPECT_FALSE(PathGuard::moveItem(source.string(), existing.string(), true, error));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(read(source), "new");
    EXPECT_EQ(read(existing), "old");

    // Only the destination's own folder is made, never the folders above it.
    const auto deep = dir.path() / "made/on/item";
    // Two folder levels are missing here, so the move is refused and not even the first level is
    // created.
    EXPECT_FALSE(PathGuard::moveItem(source.string(), deep.string(), true, error));
    EXPECT_FALSE(fs::exists(dir.path() / "made"));
    const auto near = dir.path() / "made/item";
    // With the last argument false, the missing destination folder is not made and the move fails.
    EXPECT_FALSE(PathGuard::moveItem(source.string(), near.string(), false, error));
    ASSERT_TRUE(PathGuard::moveItem(source.string(), near.string(), true, error)) << error;
    EXPECT_EQ(read(near), "new");
    EXPECT_FALSE(fs::exists(source));
    // The created folder gets mode 0755 (rwx for the owner, r-x for group and others).
    EXPECT_EQ(fs::status(dir.path() / "made").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
}
