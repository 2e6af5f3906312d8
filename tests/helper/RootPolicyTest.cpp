/*
 * Tests RootPolicy, which returns a refusal text for paths root must not act on. Those are the
 * root folder, protected system trees, files listed in the package database, folders holding such
 * files, and the helper's own files. PackageFiles supplies the package ownership, read from a
 * folder of dpkg-style ".list" files. Further tests check that extension moves only go between a
 * folder and its Disabled twin, and that a move is judged after resolving links. Each test builds
 * a RootPolicySettings and a policy from it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "TempDir.h"
#include "helper-tool/PackageFiles.h"
#include "helper-tool/RootPolicy.h"

namespace fs = std::filesystem;
using helper::PackageFiles;
using helper::RootPolicy;
using helper::RootPolicySettings;

namespace {

struct Case {
    std::string path;
    std::string refusal;  // empty: root may act there
};

// Compares the refusal text, mapping "no refusal" to an empty string so one field covers both
// outcomes.
void expectRefusals(const RootPolicy& policy, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(policy.refusal(c.path).value_or(""), c.refusal);
    }
}

}  // namespace

// Against this machine's own package database, as the installed helper sees it.
TEST(RootPolicy, KeepsRootOutOfSystemTreesPackageFilesAndItsOwnFiles) {
    testsupport::TempDir dir;
    const auto config = dir.write("conf/helper.conf", "AllowedUser=nobody\n");
    // A link to /etc inside the temporary folder checks that paths are judged after resolving
    // links in their parent components.
    fs::create_directory_symlink("/etc", dir.path() / "etc-link");
    RootPolicySettings settings;
    settings.ownFiles = {config.string()};
    const RootPolicy policy(settings);

    // The package expectations here depend on the running machine having apt installed.
    // "/etcetera" passing shows that trees match whole components, not string prefixes. An
    // apt-owned folder is refused while an unlisted file inside it is allowed. The config's parent
    // folder is refused because it holds an own file.
    std::vector<Case> cases = {
        {"/", "Path refused: the root folder"},
        {"/var", "protected system path"},  // holds /var/lib
        {"/etcetera", ""},
        {"/usr/local/bin/x", "protected system path"},
        {"/var/cache/apt/archives/x.deb", ""},
        {"/var/cache/apt/archives", "owned by package apt"},
        {"/var/cache/apt", "owned by package apt"},
        {"/var/crash/x", ""},
        {"/var/log/installer/syslog", ""},
        {"/tmp/x", ""},
        {"/srv/x", ""},
        {"/opt/x", ""},
        {config.string(), "the helper's own file"},
        {config.parent_path().string(), "the helper's own file"},
        {(dir.path() / "etc-link/ld.so.preload").string(), "protected system path"},
        {(dir.path() / "etc-link").string(), ""},  // the link itself: removing it leaves /etc alone
        {(dir.path() / "junk").string(), ""},
    };
    // Every protected tree and any path below one is refused with the same text.
    for (const auto& tree : RootPolicy::protectedTrees()) {
        cases.push_back({tree, "protected system path"});
        cases.push_back({tree + "/child", "protected system path"});
    }
    expectRefusals(policy, cases);
}

TEST(PackageFiles, MergedUsrSpellingsNameOneFileAndFoldersHoldingPackageFilesAreKnown) {
    testsupport::TempDir dir;
    // The list has a "/." entry, one file under /bin and one under /usr/lib, and a folder plus a
    // child, so merged-/usr spellings, the root entry and nesting can all be checked.
    dir.write("info/fixture:amd64.list",
              "/.\n/bin/fixture-tool\n/usr/lib/libfix.so\n/opt/fixture\n/opt/fixture/data\n");
    // The last line has no trailing newline and must still be read as an entry.
    dir.write("info/other.list", "/srv/other/a");  // no final line feed
    // The path appears only in an md5sums file, which is not a list, so it must stay unowned.
    dir.write("info/fixture:amd64.md5sums", "0123 /srv/not-listed\n");
    const auto index = PackageFiles::load((dir.path() / "info").string());
    ASSERT_TRUE(index.complete());

    struct Owner {
        std::string path;
        std::string owner;
        std::string ownerInside;
    };
    // The owner is the package before the ':' of the list name, given to an exact entry or its
    // /bin, /usr/bin, /lib or /usr/lib twin. The ownerInside is the package with an entry strictly
    // below the path. "/opt/fixture/datax" matches neither, so matching stops at component
    // boundaries. The "/." entry does not make "/" owned.
    for (const auto& c : std::vector<Owner>{{"/bin/fixture-tool", "fixture", ""},
                                            {"/usr/bin/fixture-tool", "fixture", ""},
                                            {"/lib/libfix.so", "fixture", ""},
                                            {"/usr/bin", "", "fixture"},
                                            {"/opt", "", "fixture"},
                                            {"/opt/fixture", "fixture", "fixture"},
                                            {"/opt/fixture/datax", "", ""},
                                            {"/opt/fixture/data", "fixture", ""},
                                            {"/srv/other", "", "other"},
                                            {"/srv/other/a", "other", ""},
                                            {"/srv/not-listed", "", ""},
                                            {"/", "", "fixture"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(index.owner(c.path).value_or(""), c.owner);
        EXPECT_EQ(index.ownerInside(c.path).value_or(""), c.ownerInside);
    }

    RootPolicySettings settings;
    settings.packageLists = (dir.path() / "info").string();
    // The refusal names the package: "owned by" for a listed path, "holds files of" for a folder
    // above listed paths.
    expectRefusals(RootPolicy(settings), {{"/opt/fixture/data", "owned by package fixture"},
                                          {"/srv/other", "holds files of package other"},
                                          {"/srv/x", ""}});

    // No package manager: nothing is owned. Lists that cannot be read: nothing is allowed.
    settings.packageLists = (dir.path() / "missing").string();
    // A lists folder that does not exist counts as no package manager, so nothing is owned.
    expectRefusals(RootPolicy(settings), {{"/srv/other/a", ""}});
    // A directory named like a list cannot be read as a file. The index is then incomplete and the
    // policy refuses every path.
    fs::create_directories(dir.path() / "info/broken.list");
    EXPECT_FALSE(PackageFiles::load((dir.path() / "info").string()).complete());
    settings.packageLists = (dir.path() / "info").string();
    expectRefusals(RootPolicy(settings), {{"/srv/x", "package file lists unreadable"}});
}

TEST(RootPolicy, ExtensionMovesGoBetweenAFolderAndItsTwinOnly) {
    // The folders built under the "/r" root pair each extension folder with its "Disabled" twin.
    const auto folders = RootPolicy::extensionFolders("/r");
    const std::string twinOfSpotlight =
        "destination outside the partner folder /r/Library/Spotlight Disabled";
    const std::string outside = "source outside the extension folders";
    struct Move {
        std::string from;
        std::string to;
        std::string refusal;
    };
    // A move is allowed only from an entry directly inside one folder to an entry directly inside
    // its twin, and the entry may be renamed. The source is judged first: if it is not a direct
    // child of an extension folder, the source message is given whatever the destination.
    // Otherwise any other destination gets a message naming the twin of the source's folder.
    for (const auto& c : std::vector<Move>{
             {"/r/Library/Spotlight/A.mdimporter", "/r/Library/Spotlight Disabled/A.mdimporter", ""},
             {"/r/Library/Spotlight Disabled/A.mdimporter", "/r/Library/Spotlight/A.mdimporter", ""},
             {"/r/Library/Internet Plug-Ins/B.plugin", "/r/Library/Internet Plug-Ins Disabled/0B.plugin", ""},
             {"/r/Library/PreferencePanes Disabled/C.prefPane", "/r/Library/PreferencePanes/C.prefPane", ""},
             {"/r/Library/Spotlight/A", "/r/Library/Spotlight/B", twinOfSpotlight},
             {"/r/Library/Spotlight/A", "/r/Library/PreferencePanes Disabled/A", twinOfSpotlight},
             {"/r/Library/Spotlight/A", "/r/Library/Spotlight Disabled/deeper/A", twinOfSpotlight},
             {"/r/Library/Spotlight/A", "/etc/ld.so.preload", twinOfSpotlight},
             {"/r/Library/Spotlight/A/Contents", "/r/Library/Spotlight Disabled/Contents", outside},
             {"/r/Library/Spotlight", "/r/Library/Spotlight Disabled/Spotlight", outside},
             {"/r/Library/Spotlight Disabled Disabled/A", "/r/Library/Spotlight/A", outside},
             {"/Library/Spotlight/A", "/Library/Spotlight Disabled/A", outside},
             {"/tmp/payload", "/etc/ld.so.preload", outside},
         }) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        EXPECT_EQ(RootPolicy::extensionMoveRefusal(folders, c.from, c.to).value_or(""), c.refusal);
    }
}

TEST(RootPolicy, AMoveIsJudgedThroughLinksOnTheWay) {
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "Library/Spotlight");
    // The Disabled twin is a link into /etc/cron.d, so the move looks like a valid extension move
    // as a string but resolves into a protected tree.
    fs::create_directory_symlink("/etc/cron.d", dir.path() / "Library/Spotlight Disabled");
    RootPolicySettings settings;
    settings.extensionFolders = RootPolicy::extensionFolders(dir.path().string());
    // A lists folder that does not exist keeps the host's package database out of this check.
    settings.packageLists = (dir.path() / "no-dpkg").string();
    const RootPolicy policy(settings);
    const std::string from = (dir.path() / "Library/Spotlight/job").string();
    EXPECT_EQ(policy.moveRefusal(from, (dir.path() / "Library/Spotlight Disabled/job").string()).value_or(""),
              "protected system path");
    // The link is resolved on both the source and the destination side.
    EXPECT_EQ(policy.moveRefusal((dir.path() / "Library/Spotlight Disabled/job").string(), from).value_or(""),
              "protected system path");
}
