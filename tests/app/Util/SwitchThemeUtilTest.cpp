/*
 * Checks how SwitchThemeUtil keeps the user's theme choice as an integer in the default
 * PreferenceService and maps it to a ThemeSetting. It also checks how changeTheme announces a
 * change. The first test starts from an empty preference, so initUserTheme must run before the
 * stored value can be read back. The second test observes "changeTheme" notifications from
 * notificationSender. It removes its observer at the end because the callback refers to the test's
 * locals.
 */
#include "Util/SwitchThemeUtil.h"

#include "BundleFixture.h"
#include "Util/PreferenceService.h"
#include "kit/Appearance.h"
#include "platform/foundation/NotificationCenter.h"

using platform::foundation::NotificationCenter;

class SwitchThemeTest : public BundleFixture {};

TEST_F(SwitchThemeTest, FirstStartStoresLightAndOddValuesReadAsLight) {
    // The fixture starts with nothing stored under the key, so the integer read is zero.
    EXPECT_FALSE(PreferenceService::def().integer(SwitchThemeUtil::userThemeKey()));
    SwitchThemeUtil::initUserTheme();
    EXPECT_EQ(PreferenceService::def().integer(SwitchThemeUtil::userThemeKey()), 0);
    EXPECT_EQ(SwitchThemeUtil::getCurrentTheme().theme, ThemeSetting::Light);

    struct Case {
        platform::foundation::PropertyList stored;
        std::int64_t value;
        ThemeSetting theme;
    };
    // Each case stores a raw preference and reads it back. Integers outside the known settings
    // keep their raw value but read as Light, while a string that merely looks like a number reads
    // as value 0.
    for (const auto& c : std::vector<Case>{{1, 1, ThemeSetting::Dark}, {2, 2, ThemeSetting::Automatic},
                                           {5, 5, ThemeSetting::Light}, {-1, -1, ThemeSetting::Light},
                                           {"1", 0, ThemeSetting::Light}}) {
        PreferenceService::def().set(SwitchThemeUtil::userThemeKey(), c.stored);
        const auto current = SwitchThemeUtil::getCurrentTheme();
        EXPECT_EQ(current.value, c.value);
        EXPECT_EQ(current.theme, c.theme);
    }
    // A stored 5 stays until a new choice is stored.
    PreferenceService::def().set(SwitchThemeUtil::userThemeKey(), 5);
    // initUserTheme writes the default only when nothing is stored, so the odd value survives it.
    SwitchThemeUtil::initUserTheme();
    EXPECT_EQ(SwitchThemeUtil::getCurrentTheme().value, 5);

    // Only numbers that name a setting give one; 3 and -1 give an empty result.
    EXPECT_FALSE(themeSettingFrom(3));
    EXPECT_FALSE(themeSettingFrom(-1));
    EXPECT_EQ(themeSettingFrom(2), ThemeSetting::Automatic);
}

TEST_F(SwitchThemeTest, ChangeThemeAlwaysPostsAndTellsTheAppearance) {
    int posted = 0;
    kit::AppearanceMode seen = kit::AppearanceMode::Automatic;
    const auto token = NotificationCenter::default_().addObserver(
        "changeTheme", SwitchThemeUtil::notificationSender(), [&](const platform::foundation::Notification&) {
            ++posted;
            seen = kit::Appearance::shared().mode();
        });
    SwitchThemeUtil::changeTheme(1);
    // Storing the same choice a second time still posts, so two calls give two notifications.
    SwitchThemeUtil::changeTheme(1);
    EXPECT_EQ(posted, 2);
    // The appearance is read inside the observer, which shows its mode is set before the
    // notification goes out.
    EXPECT_EQ(seen, kit::AppearanceMode::Dark);
    EXPECT_EQ(SwitchThemeUtil::getCurrentTheme().value, 1);
    SwitchThemeUtil::changeTheme(0);
    EXPECT_EQ(seen, kit::AppearanceMode::Light);
    NotificationCenter::default_().removeObserver(token);
}
