/*
 * Stores the theme choice as an integer in the settings suite, turns it into a ThemeSetting, hands
 * it to the kit's appearance and announces changes. storedTheme() is the single read.
 * changeTheme() applies the choice to the appearance before posting, so screens that restyle on
 * the notification already see the new mode.
 */
#include "Util/SwitchThemeUtil.h"

#include "Util/PreferenceService.h"
#include "kit/Appearance.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>

namespace {

std::int64_t storedTheme() {
    return PreferenceService::def().integer(SwitchThemeUtil::userThemeKey()).value_or(0);
}

// The screens resolve dark or light through the kit's appearance; it learns the choice here.
void applyToAppearance(ThemeSetting theme) {
    if (!QCoreApplication::instance()) return;
    // The enum's number passes straight over: 0, 1 and 2 become the appearance mode with the same
    // number.
    kit::Appearance::shared().setMode(static_cast<kit::AppearanceMode>(static_cast<int>(theme)));
}

}  // namespace

std::optional<ThemeSetting> themeSettingFrom(std::int64_t rawValue) {
    switch (rawValue) {
    case 0: return ThemeSetting::Light;
    case 1: return ThemeSetting::Dark;
    case 2: return ThemeSetting::Automatic;
    default: return std::nullopt;
    }
}

std::string SwitchThemeUtil::hostBundleIdentifier() {
    return PreferenceService::hostBundleIdentifier();
}

const std::string& SwitchThemeUtil::userThemeKey() {
    static const std::string key = hostBundleIdentifier() + ".SwitchThemeService";
    return key;
}

const void* SwitchThemeUtil::notificationSender() {
    static const char sender = 0;
    return &sender;
}

void SwitchThemeUtil::initUserTheme() {
    // Writing back the stored value (0 when absent) leaves an integer under the key even on a
    // first start.
    PreferenceService::def().set(userThemeKey(), storedTheme());
    applyToAppearance(getCurrentTheme().theme);
}

SwitchThemeUtil::CurrentTheme SwitchThemeUtil::getCurrentTheme() {
    const std::int64_t value = storedTheme();
    // A stored 7 comes back as {7, Light}: the raw number is kept and the case falls back.
    return {value, themeSettingFrom(value).value_or(ThemeSetting::Light)};
}

void SwitchThemeUtil::setUserTheme(std::int64_t value) {
    if (storedTheme() != value) PreferenceService::def().set(userThemeKey(), value);
}

void SwitchThemeUtil::changeTheme(std::int64_t theme) {
    setUserTheme(theme);
    applyToAppearance(getCurrentTheme().theme);
    platform::foundation::NotificationCenter::default_().post(changeThemeNotification, notificationSender());
}
