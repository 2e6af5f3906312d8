#pragma once

#include <cstdint>
#include <optional>

namespace kelvra {

// Erases the ticked traces of a privacy scan's tree from the stores they were found in.
class PrivacyCleanService {
public:
    enum class PrivacyDeleteEnum : int { Success = 0, Fail = 1 };
    static std::optional<PrivacyDeleteEnum> privacyDeleteEnumFromRawValue(std::int64_t rawValue);
};

}  // namespace kelvra
