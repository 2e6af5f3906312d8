/*
 * Turns stored integers back into the record enumerations, checking each one against its first and
 * last enumerator.
 */
#include "engine/core/FilesKind.h"

namespace kelvra {

namespace {

template <typename Enum>
std::optional<Enum> inRange(std::int64_t raw, std::int64_t first, std::int64_t last) {
    // Both bounds are inclusive: for FilesKind, 4 gives Maintenance, while 5 and -1 give nothing.
    if (raw < first || raw > last) return std::nullopt;
    return static_cast<Enum>(raw);
}

}  // namespace

std::optional<FilesKind> filesKindFromRaw(std::int64_t raw) { return inRange<FilesKind>(raw, 0, 4); }
std::optional<DeleteStatus> deleteStatusFromRaw(std::int64_t raw) { return inRange<DeleteStatus>(raw, 0, 3); }
std::optional<LargeAndOldFilesKind> largeAndOldFilesKindFromRaw(std::int64_t raw) {
    return inRange<LargeAndOldFilesKind>(raw, 0, 3);
}
std::optional<DuplicateKind> duplicateKindFromRaw(std::int64_t raw) { return inRange<DuplicateKind>(raw, 0, 5); }

}  // namespace kelvra
