#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace zerade {

using Bytes = std::vector<std::uint8_t>;

// The fixed-width integers the readers produce from raw bytes; signed types are two's complement.
template <typename T>
concept SwappableInteger = std::integral<T> && !std::same_as<T, bool> &&
                           (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

template <SwappableInteger T>
constexpr T byteSwapped(T value) noexcept {
    using U = std::make_unsigned_t<T>;
    const U u = static_cast<U>(value);
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(static_cast<U>(__builtin_bswap16(u)));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(static_cast<U>(__builtin_bswap32(u)));
    } else {
        return static_cast<T>(static_cast<U>(__builtin_bswap64(u)));
    }
}

// The value whose little-endian representation is `value`'s bytes as they lie in memory.
template <SwappableInteger T>
constexpr T fromLittleEndian(T value) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        return value;
    } else {
        return byteSwapped(value);
    }
}

template <SwappableInteger T>
constexpr T fromBigEndian(T value) noexcept {
    if constexpr (std::endian::native == std::endian::big) {
        return value;
    } else {
        return byteSwapped(value);
    }
}

// Conversions are their own inverses.
template <SwappableInteger T>
constexpr T littleEndian(T value) noexcept {
    return fromLittleEndian(value);
}

template <SwappableInteger T>
constexpr T bigEndian(T value) noexcept {
    return fromBigEndian(value);
}

// The bytes at `p` viewed as a T in host order; no alignment needed.
template <SwappableInteger T>
T loadHostOrder(const std::uint8_t* p) noexcept {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <SwappableInteger T>
T loadLittleEndian(const std::uint8_t* p) noexcept {
    return fromLittleEndian(loadHostOrder<T>(p));
}

}  // namespace zerade
