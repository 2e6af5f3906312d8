/*
 * Lists thirteen category kinds with fixed raw values 1 to 13, which stored numbers map back to
 * through categoryInfomationKindFromRaw. Zero and negative values name no kind.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace kelvra {

enum class CategoryInfomationKind : int {
    Common = 1,
    SystemCache = 2,
    OtherTrashBin = 3,
    EmailAttachment = 4,
    LargeAndOldFileAllSet = 5,
    App = 6,
    Privacy = 7,
    FreeUpRAM = 8,
    FreeUpPurgeableSpace = 9,
    SpeedUpMail = 10,
    CleanDNS = 11,
    LoginItem = 12,
    AnalysisDisk = 13,
};

// Nothing for a value outside 1 to 13.
std::optional<CategoryInfomationKind> categoryInfomationKindFromRaw(std::int64_t raw);

}  // namespace kelvra
