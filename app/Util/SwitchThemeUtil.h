#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class ThemeSetting : int { Light = 0, Dark = 1, Automatic = 2 };

// 0, 1 and 2 give their case; any other value gives nothing.
std::optional<ThemeSetting> themeSettingFrom(std::int64_t rawValue);

// A screen that restyles itself when the theme changes.
class SwitchThemeDelegate {
public:
    virtual ~SwitchThemeDelegate() = default;
    virtual void updateView() = 0;
};

// The stored theme choice (an integer in the settings suite) and its broadcast.
class SwitchThemeUtil {
public:
    SwitchThemeUtil() = delete;

    static constexpr const char* changeThemeNotification = "changeTheme";

    struct CurrentTheme {
        std::int64_t value;
        ThemeSetting theme;
    };

    static std::string hostBundleIdentifier();
    static const std::string& userThemeKey();
    // The sender of "changeTheme".
    static const void* notificationSender();

    // Makes sure the key holds an integer (0 on a first start) and hands the choice to the
    // application's appearance.
    static void initUserTheme();
    // The stored integer (0 when absent or not a number) and its case; Light for values outside 0-2.
    static CurrentTheme getCurrentTheme();
    // Stores the value when it differs from the stored one.
    static void setUserTheme(std::int64_t value);
    // Stores, hands the choice to the application's appearance and posts "changeTheme", also when
    // the value was already stored.
    static void changeTheme(std::int64_t theme);
};
