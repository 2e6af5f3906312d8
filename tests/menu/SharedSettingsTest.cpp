/*
 * Checks that the theme and language set while the main bundle is active read back the same after
 * switching to the tray bundle, with all settings kept in a temporary home.
 */
#include <gtest/gtest.h>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "platform/foundation/Bundle.h"

using platform::foundation::Bundle;

namespace {

const char* const kWindowBundle = KELVRA_BUNDLE_DIR;
const char* const kTrayBundle = KELVRA_BUNDLE_DIR "/Contents/Library/LoginItems/Kelvra Virezar Menu.app";

}  // namespace

// The tray shows the theme and language chosen in the window application: with the bundles as
// built, both programs open the same settings suite.
TEST(SharedSettings, TrayReadsTheChoicesOfTheWindowApplication) {
    testsupport::TempDir temp;
    // Config and data homes point into a temporary folder, so the test neither reads nor changes
    // the user's own settings.
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (temp.path() / "config").string());
    testsupport::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());

    Bundle::setMainBundleRootForTesting(kWindowBundle);
    SwitchThemeUtil::setUserTheme(static_cast<int>(ThemeSetting::Dark));
    // Picks a language other than the current one, so a match cannot come from a value already
    // stored.
    ASSERT_TRUE(SwitchLanguageUtil::setUserLanguage(SwitchLanguageUtil::getCurrentLanguage() == "de" ? "fr" : "de"));
    const std::string language = SwitchLanguageUtil::getCurrentLanguage();

    Bundle::setMainBundleRootForTesting(kTrayBundle);
    ASSERT_EQ(Bundle::main().contentsPath(), std::string(kTrayBundle) + "/Contents");
    EXPECT_EQ(SwitchThemeUtil::getCurrentTheme().theme, ThemeSetting::Dark);
    EXPECT_EQ(SwitchLanguageUtil::userLanguage(), language);
    // An empty root clears the override for later tests.
    Bundle::setMainBundleRootForTesting("");
}
