#include "Zerade/Shared/CRC.h"

#include <zlib.h>

namespace zerade::detail {

std::uint32_t crc32IsoHdlcRegister(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count) noexcept {
    // zlib works on the finished (inverted) value; the register is its complement.
    return ~static_cast<std::uint32_t>(crc32_z(~reg & 0xFFFFFFFFu, bytes, count));
}

}  // namespace zerade::detail
