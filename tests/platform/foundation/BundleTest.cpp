/*
 * Checks that a bundle folder's Info.plist is read into identifier, version and arbitrary keys.
 * Resource lookup must find files under Contents/Resources, including localized subfolders and
 * explicit subpaths. The main bundle can be redirected for tests. Each test builds its fixture in
 * its own temporary directory.
 */
#include <gtest/gtest.h>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "platform/foundation/Bundle.h"

using platform::foundation::Bundle;

namespace {

// The integer key lets the tests tell infoString, which yields only strings, apart from infoValue.
const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.Test</string>
<key>CFBundleVersion</key><string>12</string>
<key>Host Bundle Identifier</key><string>com.example.Host</string>
<key>Count</key><integer>3</integer>
</dict></plist>)";

// Redirects the main bundle for one scope and resets it in the destructor, so the override ends
// even when an assertion returns early.
struct MainBundleOverride {
    explicit MainBundleOverride(const std::string& root) { Bundle::setMainBundleRootForTesting(root); }
    ~MainBundleOverride() { Bundle::setMainBundleRootForTesting(""); }
};

}  // namespace

TEST(Bundle, ReadsInfoAndFindsResources) {
    testsupport::TempDir dir;
    const std::string root = (dir.path() / "Test.app").string();
    dir.write("Test.app/Contents/Info.plist", kInfo);
    dir.write("Test.app/Contents/Resources/Feature.plist", "x");
    dir.write("Test.app/Contents/Resources/en.lproj/Localization.strings", "x");
    dir.write("Test.app/Contents/Resources/images/logo.png", "x");
    // A directory with a resource-like name, which resourcePath must not return because it is not
    // a file.
    std::filesystem::create_directories(dir.path() / "Test.app/Contents/Resources/Folder.plist");

    const Bundle bundle(root);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.Test");
    EXPECT_EQ(bundle.bundleVersion(), "12");
    EXPECT_EQ(bundle.infoString("Host Bundle Identifier"), "com.example.Host");
    EXPECT_FALSE(bundle.infoString("Count"));
    EXPECT_EQ(bundle.infoValue("Count")->integer(), 3);
    EXPECT_EQ(bundle.infoValue("Missing"), nullptr);

    EXPECT_EQ(bundle.resourcePath("Feature", "plist"), root + "/Contents/Resources/Feature.plist");
    EXPECT_EQ(bundle.resourcePath("Localization", "strings"),
              root + "/Contents/Resources/en.lproj/Localization.strings");
    EXPECT_EQ(bundle.resourcePath("images/logo", "png"), root + "/Contents/Resources/images/logo.png");
    // Absent resources, directories and names that climb out of Resources with .. all yield no
    // path.
    EXPECT_FALSE(bundle.resourcePath("Setting", "plist"));
    EXPECT_FALSE(bundle.resourcePath("Folder", "plist"));
    EXPECT_FALSE(bundle.resourcePath("../Info", "plist"));
}

TEST(Bundle, FolderWithoutInfoHasNoValues) {
    testsupport::TempDir dir;
    const Bundle bundle(dir.path().string());
    EXPECT_EQ(bundle.bundleIdentifier(), "");
    EXPECT_TRUE(bundle.infoDictionary().empty());
}

TEST(Bundle, MainFollowsTheTestOverride) {
    testsupport::TempDir dir;
    dir.write("Test.app/Contents/Info.plist", kInfo);
    {
        MainBundleOverride override((dir.path() / "Test.app").string());
        EXPECT_EQ(Bundle::main().bundleIdentifier(), "com.example.Test");
        // Kept between calls, but an Info.plist written since is read again.
        std::string info = kInfo;
        // The 16 characters replaced are exactly the length of the old identifier.
        info.replace(info.find("com.example.Test"), 16, "com.example.Other");
        dir.write("Test.app/Contents/Info.plist", info);
        EXPECT_EQ(Bundle::main().bundleIdentifier(), "com.example.Other");
    }
    // Test programs live outside any bundle: detection gives their own folder, with no identifier.
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "");
}

TEST(Bundle, BuiltApplicationBundleIsReadable) {
    // Reads the bundle produced by the build, whose identifier is also stored under the host key.
    const Bundle bundle(KELVRA_BUNDLE_DIR);
    EXPECT_EQ(bundle.bundleIdentifier(), KELVRA_BUNDLE_ID);
    EXPECT_EQ(bundle.infoString("Host Bundle Identifier"), KELVRA_BUNDLE_ID);
}
