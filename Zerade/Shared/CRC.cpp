#include "Zerade/Shared/CRC.h"

#if KELVRA_ZERADE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

namespace zerade::detail {

std::uint32_t crc32IsoHdlcRegister(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count) noexcept {
    // Both libraries work on the finished (inverted) value; the register is its complement. ISA-L folds
    // with carry-less multiplication, several times the speed of zlib's table walk.
#if KELVRA_ZERADE_ISAL
    return ~crc32_gzip_refl(~reg, bytes, count);
#else
    return ~static_cast<std::uint32_t>(crc32_z(~reg & 0xFFFFFFFFu, bytes, count));
#endif
}

}  // namespace zerade::detail
