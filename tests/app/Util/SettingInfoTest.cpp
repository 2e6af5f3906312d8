/*
 * Tests SettingInfo's reads of Setting.plist in the fixture bundle's resources: strings and string
 * lists by key, with "NULL" or an empty list for missing or mistyped values, read afresh on each
 * call. It also checks the shipped settings file in the source tree, and how BuildInfo reads
 * receipt names and the build kind.
 */
#include "Util/SettingInfo.h"

#include "KelvraVersion.h"
#include "BundleFixture.h"

using PL = platform::foundation::PropertyList;

class SettingInfoTest : public BundleFixture {
protected:
    // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test carries
    // on after a failed write.
    void writeSettings(const PL& root) const {
        ASSERT_TRUE(root.writeFile(resources() + "/Setting.plist", PL::Format::Xml));
    }
};

TEST_F(SettingInfoTest, ValuesOfTheWrongTypeReadAsNullOrEmpty) {
    writeSettings(PL(PL::Dictionary{
        {"app_path", PL("/Applications/Kelvra Virezar.app")},
        {"number", PL(5)},
        {"featureItems", PL(PL::Array{PL("Vantor Scan"), PL("Privacy")})},
        {"mixed", PL(PL::Array{PL("a"), PL(1)})},
        {"text", PL("not a list")},
    }));
    EXPECT_EQ(SettingInfo::getString("app_path"), "/Applications/Kelvra Virezar.app");
    EXPECT_EQ(SettingInfo::getString("number"), "NULL");
    EXPECT_EQ(SettingInfo::getString("missing"), "NULL");
    EXPECT_EQ(SettingInfo::getArray("featureItems"), (std::vector<std::string>{"Vantor Scan", "Privacy"}));
    // A list with any non-string element reads as empty as a whole, not as its string members
    // alone.
    EXPECT_TRUE(SettingInfo::getArray("mixed").empty());
    EXPECT_TRUE(SettingInfo::getArray("text").empty());
    EXPECT_TRUE(SettingInfo::getArray("missing").empty());

    // Read afresh at every call.
    writeSettings(PL(PL::Dictionary{{"app_path", PL("/opt/other")}}));
    EXPECT_EQ(SettingInfo::getString("app_path"), "/opt/other");
}

// A missing file, or a root that is not a dictionary, leaves allSettings empty, and the getters
// then fall back.
TEST_F(SettingInfoTest, MissingOrBrokenFileReadsAsNothing) {
    EXPECT_FALSE(SettingInfo::allSettings());
    EXPECT_EQ(SettingInfo::getString("app_path"), "NULL");
    writeSettings(PL(PL::Array{PL("x")}));
    EXPECT_FALSE(SettingInfo::allSettings());
    EXPECT_TRUE(SettingInfo::getArray("featureItems").empty());
}

// Reads the real file from the source tree, so it fails if the shipped feature order changes:
// items 0 and 3 are checked by position.
TEST(SettingInfo, ShippedSettingsListTheFeaturesWithSystemJunkFirstAndUninstallerFourth) {
    const auto root = PL::readFile(KELVRA_SOURCE_DIR "/resources/bundle/Setting.plist");
    ASSERT_TRUE(root && root->dictionary());
    const auto* items = root->get("featureItems");
    ASSERT_TRUE(items && items->array());
    ASSERT_GE(items->array()->size(), 4u);
    EXPECT_EQ(*(*items->array())[0].string(), "Vantor Scan");
    EXPECT_EQ(*(*items->array())[3].string(), "Uninstaller");
    for (const char* key : {"feedback_link", "parse_link", "crashReporter_bundleID", "app_path"}) {
        EXPECT_TRUE(root->get(key) && root->get(key)->string()) << key;
    }
}

// Only the exact name "sandboxReceipt" counts, and no receipt at all does not.
TEST(BuildInfo, TestDistributionIsRecognisedByItsReceiptName) {
    EXPECT_TRUE(BuildInfo::isTestFlightReceipt(std::string("sandboxReceipt")));
    EXPECT_FALSE(BuildInfo::isTestFlightReceipt(std::string("receipt")));
    EXPECT_FALSE(BuildInfo::isTestFlightReceipt(std::nullopt));
    // A debug build is never a store build, whatever the receipt says.
    EXPECT_TRUE(BuildInfo::isDebug());
    EXPECT_FALSE(BuildInfo::isAppStore());
}
