#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zerade {

template <typename T>
concept CRCInt = std::unsigned_integral<T> && !std::same_as<T, bool> &&
                 (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

namespace detail {
// CRC-32/ISO-HDLC over a running (not inverted) register, computed by ISA-L or zlib.
std::uint32_t crc32IsoHdlcRegister(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count) noexcept;
}  // namespace detail

// Table-driven reflected CRC over bytes fed in any number of pieces. The value depends only on the
// polynomial, the initial register and the concatenation of the bytes added.
template <CRCInt T>
class CRC {
public:
    static constexpr T allOnes = static_cast<T>(~T{0});
    static constexpr std::uint32_t isoHdlcPolynomial = 0xEDB88320u;

    // CRC-32/ISO-HDLC, the CRC of ZIP and GZIP.
    CRC() noexcept
        requires(sizeof(T) == 4)
        : CRC(static_cast<T>(isoHdlcPolynomial), allOnes) {}
    // `polynomial` in reflected form (bit 0 is the coefficient of x^(width-1)).
    explicit CRC(T polynomial, T seed = allOnes) noexcept : polynomial_(polynomial), seed_(seed) {}

    T polynomial() const noexcept { return polynomial_; }
    // The running register.
    T seed() const noexcept { return seed_; }
    T value() const noexcept { return static_cast<T>(seed_ ^ allOnes); }
    // The header CRC of a GZIP member: the low 16 bits of the CRC-32.
    std::uint16_t crc16() const noexcept
        requires(sizeof(T) == 4)
    {
        return static_cast<std::uint16_t>(value() & 0xFFFFu);
    }

    void add(const std::uint8_t* bytes, std::size_t count) noexcept {
        if (count == 0) return;
        if constexpr (sizeof(T) == 4) {
            if (polynomial_ == isoHdlcPolynomial) {
                seed_ = detail::crc32IsoHdlcRegister(seed_, bytes, count);
                return;
            }
        }
        if (!hasTable_) buildTable();
        const auto& table = table_;
        T c = seed_;
        for (std::size_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::uint8_t>(bytes[i] ^ static_cast<std::uint8_t>(c));
            if constexpr (sizeof(T) == 1) {
                c = table[k];
            } else {
                c = static_cast<T>((c >> 8) ^ table[k]);
            }
        }
        seed_ = c;
    }
    void add(std::span<const std::uint8_t> bytes) noexcept { add(bytes.data(), bytes.size()); }
    // A buffer made of several separate regions, fed in order.
    void add(const std::vector<std::span<const std::uint8_t>>& regions) noexcept {
        for (const auto& region : regions) add(region);
    }

private:
    using Table = std::array<T, 256>;

    void buildTable() noexcept {
        for (unsigned i = 0; i < 256; ++i) {
            T c = static_cast<T>(i);
            for (int step = 0; step < 8; ++step) {
                c = (c & 1) ? static_cast<T>((c >> 1) ^ polynomial_) : static_cast<T>(c >> 1);
            }
            table_[i] = c;
        }
        hasTable_ = true;
    }

    T polynomial_;
    T seed_;
    // Built on the first byte added (never for the CRC-32 of zlib's routine); copies carry it along.
    bool hasTable_ = false;
    Table table_{};
};

}  // namespace zerade
