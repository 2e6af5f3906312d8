/*
 * Tests MacIDInfo and SystemInfoService::getMacInfo against MacIDsList.plist tables written into a
 * temporary main bundle. MainBundleOverride points the bundle at the test directory for one scope,
 * so every lookup reads the file afresh. The last test reads the table shipped in the real bundle.
 */
#include <gtest/gtest.h>

#include "KelvraVersion.h"
#include "Service/SystemStatus/MacIDInfo.h"
#include "Service/SystemStatus/SystemInfoService.h"
#include "TempDir.h"
#include "platform/foundation/Bundle.h"

using app::MacIDInfo;
using app::SystemInfoService;
using platform::foundation::Bundle;

namespace {

// Restores the default bundle root on exit, even when an assertion ends the test early.
struct MainBundleOverride {
    explicit MainBundleOverride(const std::filesystem::path& root) { Bundle::setMainBundleRootForTesting(root); }
    ~MainBundleOverride() { Bundle::setMainBundleRootForTesting(""); }
};

std::string table(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

}  // namespace

TEST(MacIDInfo, LooksUpWholeTextValuesAndFallsBackToMacBook) {
    testsupport::TempDir dir;
    const auto file = dir.write("Test.app/Contents/Resources/MacIDsList.plist",
                                table("<key>MacBookAir10,1</key><string>MacBook Air (M1, 2020)</string>"
                                      "<key>Odd1,1</key><integer>7</integer>"
                                      "<key>Odd2,1</key><dict/>"));
    MainBundleOverride bundle(dir.path() / "Test.app");
    struct Case {
        const char* identifier;
        const char* name;
    };
    // Keys match exactly and case-sensitively; unknown keys, integer or dictionary values and the
    // empty key all fall back to MacBook.
    for (const auto& c : {Case{"MacBookAir10,1", "MacBook Air (M1, 2020)"}, Case{"macbookair10,1", "MacBook"},
                          Case{"Nope9,9", "MacBook"}, Case{"Odd1,1", "MacBook"}, Case{"Odd2,1", "MacBook"},
                          Case{"", "MacBook"}}) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(MacIDInfo::getString(c.identifier), c.name);
    }
    // allSettings counts every entry, non-text ones too.
    EXPECT_EQ(MacIDInfo::allSettings().size(), 3u);

    // Nothing is cached: a changed table is seen by the next lookup.
    dir.write("Test.app/Contents/Resources/MacIDsList.plist", table("<key></key><string>Unnamed</string>"));
    EXPECT_EQ(MacIDInfo::getString(""), "Unnamed");
    EXPECT_EQ(MacIDInfo::getString("MacBookAir10,1"), "MacBook");

    // A plist whose root is an array yields no settings; after the file is deleted, lookups fall
    // back to MacBook.
    dir.write("Test.app/Contents/Resources/MacIDsList.plist", "<plist version=\"1.0\"><array/></plist>");
    EXPECT_TRUE(MacIDInfo::allSettings().empty());
    std::filesystem::remove(file);
    EXPECT_EQ(MacIDInfo::getString("MacBookAir10,1"), "MacBook");
}

TEST(SystemInfoService, NamesThisMachineFromTheTableOrItsOwnModelName) {
    testsupport::TempDir dir;
    dir.write("Test.app/Contents/Resources/MacIDsList.plist",
              table("<key>MacBookPro15,1</key><string>MacBook Pro (15-inch, 2018)</string>"));
    MainBundleOverride bundle(dir.path() / "Test.app");
    testsupport::TempDir root;
    // No product_name file under the root gives the fallback name.
    EXPECT_EQ(SystemInfoService::getMacInfo(root.path()), "MacBook");
    root.write("sys/class/dmi/id/product_name", "ThinkPad X13 Gen 2\n");
    // A name missing from the table is returned as read, without its trailing newline.
    EXPECT_EQ(SystemInfoService::getMacInfo(root.path()), "ThinkPad X13 Gen 2");
    root.write("sys/class/dmi/id/product_name", "MacBookPro15,1\n");
    EXPECT_EQ(SystemInfoService::getMacInfo(root.path()), "MacBook Pro (15-inch, 2018)");
}

TEST(MacIDInfo, ShippedTableIsADictionaryOfNames) {
    MainBundleOverride bundle(KELVRA_BUNDLE_DIR);
    const auto entries = MacIDInfo::allSettings();
    ASSERT_FALSE(entries.empty());
    for (const auto& [identifier, name] : entries) {
        // Each value must be text, so string() gives a non-null pointer.
        EXPECT_NE(name.string(), nullptr) << identifier;
    }
    EXPECT_EQ(MacIDInfo::getString("MacBookAir10,1"), "MacBook Air (M1, 2020)");
}
