/*
 * Tests DirectoryEnumerator, which walks a tree depth first and returns each entry before its
 * children, with siblings in name order. Levels start at 1 for the root's children, and links are
 * reported as links. Options skip hidden names, package contents or everything below level 1.
 * skipDescendants prunes the folder just returned. An error handler hears about folders that
 * cannot be opened and decides whether the walk goes on. walk turns a run into level-kind-path
 * lines so whole walks compare as one vector.
 */
#include "platform/foundation/DirectoryEnumerator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "AsUser.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::FileType;

namespace {

// Gives one letter per file type for compact expected lines; any value outside the four yields
// '?'.
char kindLetter(FileType type) {
    switch (type) {
        case FileType::Regular: return 'f';
        case FileType::Directory: return 'd';
        case FileType::Symlink: return 'l';
        case FileType::Other: return 'o';
    }
    return '?';
}

// "level kind relative-path" per entry, in walk order.
std::vector<std::string> walk(const fs::path& root, EnumerationOptions options = EnumerationOptions::None) {
    std::vector<std::string> lines;
    DirectoryEnumerator enumerator(root.string(), options);
    const std::string prefix = root.string() + "/";
    while (const auto* entry = enumerator.next()) {
        // Every entry path must start with the root plus a slash, so the prefix can be cut off
        // safely in the next line.
        EXPECT_EQ(entry->path.rfind(prefix, 0), 0u) << entry->path;
        lines.push_back(std::to_string(entry->level) + " " + kindLetter(entry->status.type) + " " +
                        entry->path.substr(prefix.size()));
    }
    return lines;
}

// Hidden items, a package, a link loop, a link out of the tree, names with "%", spaces and non-ASCII.
struct Fixture {
    testsupport::TempDir dir;
    Fixture() {
        dir.write("b.txt", "bb");
        dir.write("a dir/x%20y.txt", "x");
        dir.write("a dir/sub/deep.txt", "deep");
        dir.write("\xc3\xbc.txt", "u");
        dir.write(".hidden", "h");
        dir.write(".hiddendir/inner", "i");
        dir.write("My.app/Contents/Info.plist", "<plist/>");
        // loop points back at the tree's own root and out leaves the tree. The expected walks list
        // both as links with nothing below them.
        fs::create_directory_symlink(".", dir.path() / "loop");
        fs::create_directory_symlink("/etc", dir.path() / "out");
    }
};

}  // namespace

TEST(DirectoryEnumerator, WalksPreOrderInNameOrderWithOptions) {
    Fixture fixture;
    struct Case {
        const char* label;
        EnumerationOptions options;
        std::vector<std::string> expected;
    };
    // Expected order is bytewise: dot names, then My.app, then lowercase names, and the non-ASCII
    // name last. SkipPackageContents still lists My.app but none of its contents, and
    // DirectChildrenOnly keeps only level 1.
    const std::vector<Case> cases = {
        {"none",
         EnumerationOptions::None,
         {"1 f .hidden", "1 d .hiddendir", "2 f .hiddendir/inner", "1 d My.app", "2 d My.app/Contents",
          "3 f My.app/Contents/Info.plist", "1 d a dir", "2 d a dir/sub", "3 f a dir/sub/deep.txt",
          "2 f a dir/x%20y.txt", "1 f b.txt", "1 l loop", "1 l out", "1 f \xc3\xbc.txt"}},
        {"skip hidden",
         EnumerationOptions::SkipHidden,
         {"1 d My.app", "2 d My.app/Contents", "3 f My.app/Contents/Info.plist", "1 d a dir", "2 d a dir/sub",
          "3 f a dir/sub/deep.txt", "2 f a dir/x%20y.txt", "1 f b.txt", "1 l loop", "1 l out", "1 f \xc3\xbc.txt"}},
        {"skip packages and hidden",
         EnumerationOptions::SkipPackageContents | EnumerationOptions::SkipHidden,
         {"1 d My.app", "1 d a dir", "2 d a dir/sub", "3 f a dir/sub/deep.txt", "2 f a dir/x%20y.txt", "1 f b.txt",
          "1 l loop", "1 l out", "1 f \xc3\xbc.txt"}},
        {"direct children",
         EnumerationOptions::DirectChildrenOnly,
         {"1 f .hidden", "1 d .hiddendir", "1 d My.app", "1 d a dir", "1 f b.txt", "1 l loop", "1 l out",
          "1 f \xc3\xbc.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(walk(fixture.dir.path(), c.options), c.expected);
    }
}

TEST(DirectoryEnumerator, SkipDescendantsLeavesOnlyThatFolderOut) {
    Fixture fixture;
    DirectoryEnumerator enumerator(fixture.dir.path().string(), EnumerationOptions::SkipHidden);
    std::vector<std::string> names;
    while (const auto* entry = enumerator.next()) {
        names.push_back(entry->name);
        // level() always matches the entry just returned.
        EXPECT_EQ(enumerator.level(), entry->level);
        // Pruning right after a folder is returned leaves out only its contents, and the walk
        // resumes with its next sibling.
        if (entry->name == "a dir" || entry->name == "Contents") enumerator.skipDescendants();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"My.app", "Contents", "a dir", "b.txt", "loop", "out", "\xc3\xbc.txt"}));
}

TEST(DirectoryEnumerator, RootThatIsMissingAFileOrALink) {
    testsupport::TempDir dir;
    dir.write("file", "x");
    dir.write("real/inside", "y");
    fs::create_directory_symlink("real", dir.path() / "link");

    std::vector<std::pair<std::string, int>> errors;
    auto handler = [&errors](const std::string& path, int error) {
        errors.emplace_back(path, error);
        return true;
    };
    // A missing root is not open, yields no entries and reports ENOENT to the handler exactly
    // once.
    DirectoryEnumerator missing((dir.path() / "none").string(), EnumerationOptions::None, handler);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.next(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, ENOENT);

    DirectoryEnumerator file((dir.path() / "file").string());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.next(), nullptr);

    // A root that is a link is not opened by default. Passing true as the fourth argument follows
    // it, and entry paths keep the link's spelling.
    DirectoryEnumerator link((dir.path() / "link").string());
    EXPECT_FALSE(link.isOpen());
    DirectoryEnumerator followed((dir.path() / "link/").string(), EnumerationOptions::None, {}, true);
    ASSERT_TRUE(followed.isOpen());
    const auto* entry = followed.next();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path, (dir.path() / "link/inside").string());
}

// Deeper than the enumerator keeps descriptors open: climbing back must reopen closed ancestors.
TEST(DirectoryEnumerator, DeepTreeListsEverySiblingAfterClimbingBack) {
    testsupport::TempDir dir;
    std::string relative;
    // Each level gets a folder d and a file d_after beside it. The walk lists 2 * depth entries,
    // with the deepest folder at index depth - 1, its sibling file right after it, and the
    // top-level d_after last.
    const int depth = 70;
    for (int i = 0; i < depth; ++i) {
        relative += (i ? "/d" : "d");
        dir.write(relative + "_after", "x");  // "d_after" sorts after "d"
    }
    fs::create_directories(dir.path() / relative);
    std::vector<std::string> lines = walk(dir.path());
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 * depth));
    EXPECT_EQ(lines.back(), "1 f d_after");
    EXPECT_EQ(lines[static_cast<size_t>(depth) - 1], std::to_string(depth) + " d " + relative);
    EXPECT_EQ(lines[static_cast<size_t>(depth)], std::to_string(depth) + " f " + relative + "_after");
}

TEST(DirectoryEnumerator, UnreadableFolderIsReportedAndTheWalkGoesOn) {
    testsupport::TempDir dir;
    // The tree is opened to everyone so the other user can traverse it; only locked is restricted
    // below.
    fs::permissions(dir.path(), fs::perms::all);
    dir.write("a/one", "1");
    dir.write("locked/secret", "s");
    dir.write("z/two", "2");
    for (const char* folder : {"a", "z"}) fs::permissions(dir.path() / folder, fs::perms::all);
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
    // If canChangeOwners is false, the folder gets no permissions at all instead of owner-only
    // ones.
    if (!testsupport::canChangeOwners()) fs::permissions(dir.path() / "locked", fs::perms::none);

    const std::string root = dir.path().string();
    // The walk runs as another user. locked is still listed, the handler then gets EACCES for it,
    // and the walk continues into z.
    auto output = testsupport::runAsNobody([root] {
        std::string text;
        DirectoryEnumerator enumerator(root, EnumerationOptions::None, [&text](const std::string& path, int error) {
            // Only the last path component is kept, so the output does not depend on the temporary
            // folder's name.
            text += "error " + path.substr(path.rfind('/') + 1) + (error == EACCES ? " EACCES" : " other") + "\n";
            return true;
        });
        while (const auto* entry = enumerator.next()) text += entry->name + "\n";
        return text;
    });
    ASSERT_EQ(output.exitCode, 0) << output.output;
    EXPECT_EQ(output.output, "a\none\nlocked\nerror locked EACCES\nz\ntwo\n");

    // A handler that returns false ends the walk at the first error, so z is never reached.
    auto stopped = testsupport::runAsNobody([root] {
        std::string text;
        DirectoryEnumerator enumerator(root, EnumerationOptions::None, [](const std::string&, int) { return false; });
        while (const auto* entry = enumerator.next()) text += entry->name + "\n";
        return text;
    });
    ASSERT_EQ(stopped.exitCode, 0) << stopped.output;
    EXPECT_EQ(stopped.output, "a\none\nlocked\n");
}
