/*
 * Names the ZIP compression method numbers and converts between raw 16-bit values and the
 * enumeration.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace zerade {

enum class CompressionMethod : std::uint16_t {
    noCompression = 0,
    shrunk = 1,
    reducedWithCompressionFactor1 = 2,
    reducedWithCompressionFactor2 = 3,
    reducedWithCompressionFactor3 = 4,
    reducedWithCompressionFactor4 = 5,
    imploded = 6,
    deflated = 8,
    enhancedDeflated = 9,
    pkWareDCLImploded = 10,
    bzip2 = 12,
    lzma = 14,
    ibmTerse = 18,
    ibmLZ77z = 19,
    wavPackCompressedData = 97,
    ppmdVersionIRev1 = 98,
};

// The member with that method number, or none for a number the table does not name.
constexpr std::optional<CompressionMethod> compressionMethodFromRawValue(std::uint16_t raw) noexcept {
    switch (raw) {
        // The cases list exactly the enumerators' values, so the cast never produces an unnamed
        // member: 8 gives deflated, while 7, 11 or 99 give none.
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10:
        case 12: case 14: case 18: case 19: case 97: case 98:
            return static_cast<CompressionMethod>(raw);
        default:
            return std::nullopt;
    }
}

// The inverse of the mapping above for any named member; for example, lzma gives 14.
constexpr std::uint16_t rawValue(CompressionMethod method) noexcept { return static_cast<std::uint16_t>(method); }

}  // namespace zerade
