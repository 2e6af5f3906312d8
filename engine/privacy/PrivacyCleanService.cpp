#include "engine/privacy/PrivacyCleanService.h"

namespace kelvra {

std::optional<PrivacyCleanService::PrivacyDeleteEnum> PrivacyCleanService::privacyDeleteEnumFromRawValue(
    std::int64_t rawValue) {
    if (rawValue != 0 && rawValue != 1) return std::nullopt;
    return static_cast<PrivacyDeleteEnum>(rawValue);
}

}  // namespace kelvra
