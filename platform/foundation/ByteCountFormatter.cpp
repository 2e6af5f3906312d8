#include "platform/foundation/ByteCountFormatter.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace platform::foundation {

namespace {

struct Unit {
    const char* name;
    int decimals;
};

constexpr std::array<Unit, 7> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}, {"ZB", 2}}};

std::string formatNumber(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// Rounds as the text will show it, so the roll-over test sees the printed value.
double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string formatMagnitude(std::uint64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && roundTo(value, kUnits[unit].decimals) >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return formatNumber(roundTo(value, kUnits[unit].decimals), kUnits[unit].decimals) + " " + kUnits[unit].name;
}

}  // namespace

std::string formatByteCount(std::int64_t bytes) {
    if (bytes >= 0) return formatMagnitude(static_cast<std::uint64_t>(bytes));
    // Negative counts (a size difference) read like their magnitude with a sign; the unsigned
    // negation keeps INT64_MIN defined.
    return "-" + formatMagnitude(0 - static_cast<std::uint64_t>(bytes));
}

}  // namespace platform::foundation
