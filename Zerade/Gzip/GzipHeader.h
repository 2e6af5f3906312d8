#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Zerade/Shared/BufferedReader.h"
#include "Zerade/Shared/OptionSet.h"
#include "Zerade/Shared/SwappableInteger.h"

namespace zerade {

enum class GzipCompressionMethod : std::uint8_t { deflate = 8 };

constexpr std::optional<GzipCompressionMethod> gzipCompressionMethodFromRawValue(std::uint8_t raw) noexcept {
    if (raw == 8) return GzipCompressionMethod::deflate;
    return std::nullopt;
}

class GzipFlag : public OptionSet<GzipFlag, std::uint8_t> {
public:
    using OptionSet::OptionSet;

    static const GzipFlag dataIsText;
    static const GzipFlag containsHeaderChecksum;
    static const GzipFlag containsExtraFields;
    static const GzipFlag containsFilename;
    static const GzipFlag containsComment;
};

inline const GzipFlag GzipFlag::dataIsText{0x01};
inline const GzipFlag GzipFlag::containsHeaderChecksum{0x02};
inline const GzipFlag GzipFlag::containsExtraFields{0x04};
inline const GzipFlag GzipFlag::containsFilename{0x08};
inline const GzipFlag GzipFlag::containsComment{0x10};

// Meanings of the extra-flags byte; the header keeps that byte raw.
class GzipDeflateCompressionFlag : public OptionSet<GzipDeflateCompressionFlag, std::uint8_t> {
public:
    using OptionSet::OptionSet;

    static const GzipDeflateCompressionFlag usedBestCompression;
    static const GzipDeflateCompressionFlag usedFastestCompression;
};

inline const GzipDeflateCompressionFlag GzipDeflateCompressionFlag::usedBestCompression{0x02};
inline const GzipDeflateCompressionFlag GzipDeflateCompressionFlag::usedFastestCompression{0x04};

enum class GzipOperatingSystem : std::uint8_t {
    fatFilesystem = 0,
    amiga = 1,
    vms = 2,
    unix = 3,
    vmCMS = 4,
    atariTOS = 5,
    hpfsFilesystem = 6,
    macintosh = 7,
    zSystem = 8,
    cpM = 9,
    tops20 = 10,
    ntfsFilesystem = 11,
    qdos = 12,
    acornRISCOS = 13,
    unknown = 255,
};

constexpr std::optional<GzipOperatingSystem> gzipOperatingSystemFromRawValue(std::uint8_t raw) noexcept {
    if (raw <= 13 || raw == 255) return static_cast<GzipOperatingSystem>(raw);
    return std::nullopt;
}

// The header of a GZIP member, read from input fed in pieces of any size. Bytes not yet used stay in
// its reader between calls. Copies share that reader.
class GzipHeader {
public:
    static constexpr std::uint16_t signature = 0x8B1F;

    GzipHeader();

    // Consumes all `count` bytes while the header stays incomplete; the completing call returns how many
    // of its bytes belong to the header (the compressed data starts there). Throws GzipError.
    std::int64_t read(const std::uint8_t* bytes, std::int64_t count);

    std::optional<GzipCompressionMethod> compressionMethod;
    std::optional<GzipFlag> flags;
    std::optional<std::chrono::system_clock::time_point> lastModificationTime;
    std::optional<std::uint8_t> compressionFlags;
    std::optional<GzipOperatingSystem> operatingSystem;
    std::optional<std::uint16_t> extraFieldsLength;
    std::optional<Bytes> extraFields;
    // Decoded as ISO 8859-1 (one character per byte), held as UTF-8.
    std::optional<std::string> originalFileName;
    std::optional<std::uint16_t> headerChecksum;

    bool isComplete() const noexcept { return isComplete_; }
    bool isHederChecksumValid() const noexcept { return isHederChecksumValid_; }

private:
    void runSteps(UnsafeReadingBuffer& buffer);

    bool isComplete_ = false;
    bool isHederChecksumValid_ = true;
    std::shared_ptr<BufferedReader> bufferedReader_;
    int checkpoint_ = 0;
    // Taken when the header checksum step starts, so a resumed step compares the same value.
    std::optional<std::uint16_t> expectedHeaderChecksum_;
};

}  // namespace zerade
