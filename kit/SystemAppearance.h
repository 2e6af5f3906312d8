/*
 * Converts between raw integers, the appearance enum and a pair of dark and high-contrast flags.
 */
#pragma once

#include <optional>

namespace kit {

// The four appearances a view can be drawn in; raw values are stable.
enum class SystemAppearance : int { light = 0, lightHighContrast = 1, dark = 2, darkHighContrast = 3 };

// Relies on the raw values 0 to 3 written in the enum. Anything else, for example 4 or -1, yields
// nullopt rather than an out-of-range enum.
constexpr std::optional<SystemAppearance> systemAppearanceFromRaw(int raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<SystemAppearance>(raw);
}

constexpr bool isDark(SystemAppearance appearance) {
    return appearance == SystemAppearance::dark || appearance == SystemAppearance::darkHighContrast;
}

constexpr bool isHighContrast(SystemAppearance appearance) {
    return appearance == SystemAppearance::lightHighContrast || appearance == SystemAppearance::darkHighContrast;
}

// The inverse of isDark and isHighContrast: (true, false) gives dark, raw 2, and (false, true)
// gives lightHighContrast, raw 1.
constexpr SystemAppearance makeSystemAppearance(bool dark, bool highContrast) {
    if (dark) {
        return highContrast ? SystemAppearance::darkHighContrast : SystemAppearance::dark;
    }
    return highContrast ? SystemAppearance::lightHighContrast : SystemAppearance::light;
}

}  // namespace kit
