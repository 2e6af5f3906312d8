/*
 * Tests AppMetadata's parsing of metadata query output, its recognition of AppImage files and app
 * bundles, and PackageOwnership's path matching. The parse tests call static functions on literal
 * strings. The fixture tests first build files under the fixture's home and root folders. They
 * then query one AppMetadata instance several times, so a desktop entry written between two `info`
 * calls changes only the second answer. The ownership test registers dpkg-owned paths through the
 * fixture and asks the shared PackageOwnership about paths under the fixture root.
 */
#include "engine/uninstall/AppMetadata.h"

#include <gtest/gtest.h>

#include "UninstallFixture.h"
#include "engine/uninstall/PackageOwnership.h"

using namespace kelvra;
using namespace uninstalltest;
using Kind = AppMetadata::LastUsed::Kind;

namespace {

// Blank lines between paths are dropped, and empty input gives an empty list rather than one empty
// string.
TEST(AppMetadataParseTest, QueryOutputIsOnePathPerLine) {
    EXPECT_EQ(AppMetadata::parseQueryOutput("/Applications/A.app\n\n/Users/me/B.app\n"),
              (std::vector<std::string>{"/Applications/A.app", "/Users/me/B.app"}));
    EXPECT_TRUE(AppMetadata::parseQueryOutput("").empty());
}

// Date needs the last-used key with a value. None means a readable listing whose key is absent or
// "(null)". Unknown means the text is empty or is an error line rather than a listing.
TEST(AppMetadataParseTest, LastUsedDateOnlyFromAKnownListing) {
    struct Case {
        std::string output;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"kMDItemDisplayName = \"Foo\"\nkMDItemLastUsedDate = 2023-04-05 06:07:08 +0000\n", Kind::Date},
        {"kMDItemDisplayName = \"Foo\"\nkMDItemFSSize = 10\n", Kind::None},
        {"kMDItemLastUsedDate = (null)\n", Kind::None},
        {"", Kind::Unknown},
        {"/Applications/Foo.app: could not find /Applications/Foo.app.\n", Kind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(AppMetadata::parseLastUsed(c.output).kind, c.kind);
    }
    // The time is read with its +0000 offset, so the expected value is seconds since the epoch in
    // UTC.
    const auto date = AppMetadata::parseLastUsed("kMDItemLastUsedDate = 2023-04-05 06:07:08 +0000\n").date;
    ASSERT_TRUE(date);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*date), 1680674828);
}

class AppMetadataTest : public UninstallTest {};

TEST_F(AppMetadataTest, RecognisesBundlesAndAppImages) {
    // Only the file built by makeAppImage counts. Sixty-four zero bytes and a plain ELF copy of
    // /bin/true are both rejected, so the name suffix and an ELF header alone are not enough.
    const fs::path image = makeAppImage(home / "Applications/Thing.AppImage");
    writeFile(home / "Applications/Plain.AppImage", std::string(64, '\0'));
    fs::copy_file("/bin/true", home / "Applications/Elf.AppImage");
    EXPECT_TRUE(AppMetadata::isAppImage(image.string()));
    EXPECT_FALSE(AppMetadata::isAppImage((home / "Applications/Plain.AppImage").string()));
    EXPECT_FALSE(AppMetadata::isAppImage((home / "Applications/Elf.AppImage").string()));

    AppMetadata metadata;
    // With no desktop entry naming the image, there is no identifier and the title is the file
    // name without its extension.
    const auto loose = metadata.info(image.string());
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->identifier);
    EXPECT_EQ(loose->title, "Thing");

    // The entry's TryExec names the image while Exec names something else. The expected identifier
    // joins the subfolder and file stem with a dash, and the title comes from Name.
    writeFile(home / ".local/share/applications/vendor/thing.desktop",
              "[Desktop Entry]\nName=Thing Pro\nTryExec=" + image.string() + "\nExec=thing-launcher\n");
    const auto launched = metadata.info(image.string());
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->identifier, "vendor-thing");
    EXPECT_EQ(launched->title, "Thing Pro");

    const fs::path bundle = makeBundle(root / "Applications/Tools/Foo.app", "com.vendor.foo");
    const auto info = metadata.info(bundle.string());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->identifier, "com.vendor.foo");
    EXPECT_EQ(info->title, "Foo");
    EXPECT_EQ(info->typeDescription, "Application");
    // A symlink to a bundle gives no info, and neither does a file that fails the AppImage check.
    fs::create_symlink(bundle, root / "Applications/Link.app");
    EXPECT_FALSE(metadata.info((root / "Applications/Link.app").string()));
    EXPECT_FALSE(metadata.info((home / "Applications/Plain.AppImage").string()));

    // Only the nested Inner.app is built, yet the expected list holds the outer Foo2.app and not
    // the inner one. The bundle under the Tools subfolder is found, and the Link.app symlink is
    // absent.
    makeBundle(root / "Applications/Foo2.app/Contents/Helpers/Inner.app", "com.vendor.inner");
    auto paths = metadata.applicationPaths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{image.string(), (root / "Applications/Foo2.app").string(),
                                               bundle.string()}));
    // This test expects Unknown here, not Date or None.
    EXPECT_EQ(metadata.lastUsed(bundle.string()).kind, Kind::Unknown);
}

TEST_F(AppMetadataTest, PackageOwnershipFollowsMergedUsrAndRealFolders) {
    // The alias maps /bin to /usr/bin and /usr/lib64 to /lib64. Paths outside those folders, or a
    // prefix that is not a whole component like "/binary", give no alias.
    EXPECT_EQ(PackageOwnership::mergedUsrAlias("/bin/bash"), "/usr/bin/bash");
    EXPECT_EQ(PackageOwnership::mergedUsrAlias("/usr/lib64/x.so"), "/lib64/x.so");
    EXPECT_FALSE(PackageOwnership::mergedUsrAlias("/usr/share/doc"));
    EXPECT_FALSE(PackageOwnership::mergedUsrAlias("/binary"));

    // "/bin/tool" is registered but the file exists only as usr/bin/tool, so that match depends on
    // the merged-usr alias.
    dpkgOwns("shell", {"/bin/tool", "/opt/app/data"});
    writeFile(root / "usr/bin/tool", "x");
    writeFile(root / "opt/app/data", "x");
    writeFile(root / "opt/app/other", "x");
    fs::create_directories(root / "srv");
    fs::create_symlink(root / "opt/app", root / "srv/linked");
    writeFile(home / "opt/app/data", "x");
    EXPECT_TRUE(PackageOwnership::shared().owns((root / "usr/bin/tool").string()));
    // srv/linked is a symlink to opt/app, so this path matches the registered /opt/app/data only
    // once the link is followed.
    EXPECT_TRUE(PackageOwnership::shared().owns((root / "srv/linked/data").string()));
    // A sibling in a registered folder is not owned, and the same relative path under home is not
    // owned either, so matching is anchored at the fixture root.
    EXPECT_FALSE(PackageOwnership::shared().owns((root / "opt/app/other").string()));
    EXPECT_FALSE(PackageOwnership::shared().owns((home / "opt/app/data").string()));
}

}  // namespace
