/*
 * Checks UserDefaults suites stored as property-list files under XDG_CONFIG_HOME. It covers typed
 * reads, the file name of a suite and refused names, and the standard suite named after the main
 * bundle. It also covers reads that see another process's writes, two processes writing at once,
 * recovery from a corrupt file, and the process-wide change count. Each test first builds a
 * Fixture, so files land in a fresh temporary folder that the environment variable points to.
 * Cross-process cases fork, because the child has its own cache of defaults and so shows whether
 * reads go back to the file.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "TempDir.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

using platform::foundation::PropertyList;
using platform::foundation::UserDefaults;
using testsupport::ScopedEnv;

namespace {

struct Fixture {
    testsupport::TempDir dir;
    // Members are built in order and destroyed in reverse, so dir exists before the variable
    // points into it and the variable is restored before dir is removed.
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
};

// Runs `body` in a forked child (a second process with its own defaults cache) and waits for it.
void inChild(const std::function<void()>& body) {
    // The body reports failure by calling _exit with a nonzero code. Otherwise the child calls
    // _exit(0), which skips the exit-time cleanup it would share with the parent test program.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Only a normal exit with status 0 passes. A crash or _exit(1) in the child fails the parent's
    // test.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST(UserDefaults, TypedReadsKeepTheExactTypeRules) {
    Fixture f;
    auto defaults = *UserDefaults::suite("com.example.Typed");
    struct Case {
        std::string name;
        PropertyList stored;
        std::optional<std::int64_t> integer;
        std::optional<bool> boolean;
        std::optional<std::string> text;
    };
    // integer accepts the whole real 7.0 but not 7.5, and not 1e300, which is too large for a
    // 64-bit integer. boolean accepts only the numbers 0 and 1 and real booleans, so 2 gives
    // nothing. string never converts a number. object returns exactly what was stored.
    for (const auto& c : std::vector<Case>{
             {"text nine", "9", std::nullopt, std::nullopt, "9"},
             {"whole real", 7.0, 7, std::nullopt, std::nullopt},
             {"fractional real", 7.5, std::nullopt, std::nullopt, std::nullopt},
             {"huge real", 1e300, std::nullopt, std::nullopt, std::nullopt},
             {"integer", 42, 42, std::nullopt, std::nullopt},
             {"two", 2, 2, std::nullopt, std::nullopt},
             {"one", 1, 1, true, std::nullopt},
             {"zero real", 0.0, 0, false, std::nullopt},
             {"true", true, 1, true, std::nullopt},
             {"false", false, 0, false, std::nullopt},
             {"array", PropertyList::Array{1}, std::nullopt, std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults.set(c.name, c.stored));
        EXPECT_EQ(defaults.integer(c.name), c.integer);
        EXPECT_EQ(defaults.boolean(c.name), c.boolean);
        EXPECT_EQ(defaults.string(c.name), c.text);
        EXPECT_TRUE(defaults.object(c.name) == c.stored);
    }
    EXPECT_FALSE(defaults.integer("absent"));
    EXPECT_FALSE(defaults.object("absent"));
    // real widens a stored integer (42 to 42.0) but does not parse the text "9".
    EXPECT_EQ(defaults.real("integer"), 42.0);
    EXPECT_FALSE(defaults.real("text nine"));
}

TEST(UserDefaults, SuitesAreFilesUnderTheConfigFolder) {
    Fixture f;
    auto defaults = *UserDefaults::suite("com.example.Host.UserDefaults");
    // The file is <config>/<suite name>.plist. Reading it straight back with PropertyList shows
    // that set has written through to disk.
    EXPECT_EQ(defaults.filePath(), (f.dir.path() / "config/com.example.Host.UserDefaults.plist").string());
    ASSERT_TRUE(defaults.set("k", 2048));
    const auto file = PropertyList::readFile(defaults.filePath());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->get("k")->integer(), 2048);

    EXPECT_TRUE(defaults.remove("k"));
    EXPECT_FALSE(defaults.object("k"));
    // A suite name that is empty, is "." or "..", contains a slash, or is NSGlobalDomain gives no
    // suite.
    for (const char* refused : {"", ".", "..", "a/b", "NSGlobalDomain"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(UserDefaults::suite(refused));
    }
}

TEST(UserDefaults, StandardIsNamedAfterTheMainBundle) {
    Fixture f;
    f.dir.write("T.app/Contents/Info.plist",
                "<plist><dict><key>CFBundleIdentifier</key><string>com.example.T</string></dict></plist>");
    // Points the main bundle at T.app, so standard() takes its suite name from CFBundleIdentifier.
    // The root is reset to empty afterwards so later tests see the usual bundle.
    platform::foundation::Bundle::setMainBundleRootForTesting((f.dir.path() / "T.app").string());
    EXPECT_EQ(UserDefaults::standard().filePath(), (f.dir.path() / "config/com.example.T.plist").string());
    platform::foundation::Bundle::setMainBundleRootForTesting("");
}

TEST(UserDefaults, ReadsSeeWritesOfAnotherProcess) {
    Fixture f;
    auto defaults = *UserDefaults::suite("com.example.Shared");
    ASSERT_TRUE(defaults.set("theme", "Light"));
    ASSERT_EQ(defaults.string("theme"), "Light");  // now cached in this process

    inChild([] {
        auto other = *UserDefaults::suite("com.example.Shared");
        if (!other.set("theme", "Dark") || !other.set("language", "fr")) _exit(1);
    });
    // The child's writes are visible here even though this process had already cached "theme", so
    // reads notice that the file changed.
    EXPECT_EQ(defaults.string("theme"), "Dark");
    EXPECT_EQ(defaults.string("language"), "fr");

    // A file edited by hand (or replaced by another writer) is read again too.
    ASSERT_TRUE(PropertyList(PropertyList::Dictionary{{"theme", "Auto"}})
                    .writeFile(defaults.filePath(), PropertyList::Format::Binary));
    EXPECT_EQ(defaults.string("theme"), "Auto");
    EXPECT_FALSE(defaults.object("language"));
}

TEST(UserDefaults, ConcurrentWritersOfTwoProcessesLoseNothing) {
    Fixture f;
    auto defaults = *UserDefaults::suite("com.example.Race");
    // Parent and child each write 40 distinct keys at the same time. Seeing all 80 afterwards
    // means neither process's write overwrote the other's keys.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto other = *UserDefaults::suite("com.example.Race");
        for (int i = 0; i < 40; ++i) {
            if (!other.set("child" + std::to_string(i), i)) _exit(1);
        }
        _exit(0);
    }
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(defaults.set("parent" + std::to_string(i), i));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto all = defaults.dictionaryRepresentation();
    EXPECT_EQ(all.size(), 80u);
    EXPECT_EQ(defaults.integer("child39"), 39);
    EXPECT_EQ(defaults.integer("parent39"), 39);
}

TEST(UserDefaults, UnreadableFileReadsAsEmptyAndIsReplacedOnWrite) {
    Fixture f;
    auto defaults = *UserDefaults::suite("com.example.Broken");
    // The corrupt content is written after suite() has returned, so it is what the first read
    // meets. It reads as empty, and the next set replaces the file.
    f.dir.write("config/com.example.Broken.plist", "not a property list");
    EXPECT_FALSE(defaults.object("x"));
    EXPECT_TRUE(defaults.set("x", 1));
    EXPECT_EQ(defaults.integer("x"), 1);
}

TEST(UserDefaults, ChangeCountFollowsOnlyWritesThatLanded) {
    Fixture f;
    auto defaults = *UserDefaults::suite("com.example.Counted");
    // changeCount is shared across the process, so the test compares it with its earlier value
    // rather than with zero.
    const auto before = UserDefaults::changeCount();
    ASSERT_TRUE(defaults.set("k", 1));
    EXPECT_EQ(UserDefaults::changeCount(), before + 1);
    ASSERT_TRUE(defaults.remove("k"));
    EXPECT_EQ(UserDefaults::changeCount(), before + 2);
    EXPECT_EQ(defaults.integer("k"), std::nullopt);  // reads count nothing
    EXPECT_EQ(UserDefaults::changeCount(), before + 2);

    // A preferences folder that cannot be made: the write fails and nothing is counted.
    f.dir.write("blocked", "a file where a folder should be");
    // A regular file named "blocked" sits where a parent folder is needed, so the config folder
    // cannot be created.
    ScopedEnv blocked("XDG_CONFIG_HOME", (f.dir.path() / "blocked" / "config").string());
    EXPECT_FALSE(UserDefaults::suite("com.example.Counted")->set("k", 2));
    EXPECT_EQ(UserDefaults::changeCount(), before + 2);
}
