#pragma once

#include <cstdint>
#include <optional>

namespace kelvra {

// Which result tree a clean works on; selects the regrouping after the clean.
enum class CleanServiceType : int {
    Common = 0,
    LargeAndOldFile = 1,
    Duplicate = 2,
    Similar = 3,
    Uninstall = 4,
    AnalysisDisk = 5
};

// Nothing for a value outside 0...5.
inline std::optional<CleanServiceType> cleanServiceTypeFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 5) {
        return std::nullopt;
    }
    return static_cast<CleanServiceType>(raw);
}

}  // namespace kelvra
