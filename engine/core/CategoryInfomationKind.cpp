/*
 * Range-checks a stored integer, then casts it, so each returned kind names an enumerator.
 */
#include "engine/core/CategoryInfomationKind.h"

namespace kelvra {

std::optional<CategoryInfomationKind> categoryInfomationKindFromRaw(std::int64_t raw) {
    if (raw < 1 || raw > 13) return std::nullopt;
    return static_cast<CategoryInfomationKind>(raw);
}

}  // namespace kelvra
