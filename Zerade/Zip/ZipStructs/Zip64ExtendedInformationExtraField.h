#pragma once

#include <optional>

#include "Zerade/Zip/ZipStructs/DataStruct.h"
#include "Zerade/Zip/ZipStructs/ExtensibleDataField.h"

namespace zerade {

// The Zip64 extended information item (header ID 0x0001). Which values are present depends on the
// item's size alone, in the fixed order uncompressed size, compressed size, local header offset, disk.
class Zip64ExtendedInformationExtraField : public ExtensibleDataField {
public:
    static constexpr std::uint16_t headerIdentifier = 0x0001;
    static constexpr std::int64_t maximumLength = 28;

    // Starts at the item's header ID; the item always occupies 4 + size bytes.
    static Zip64ExtendedInformationExtraField read(SplitData& data, Position& position);

    std::uint16_t headerID() const noexcept override { return headerIdentifier; }
    std::int64_t length() const noexcept override { return length_; }
    std::optional<std::uint64_t> uncompressedSize() const noexcept { return uncompressedSize_; }
    std::optional<std::uint64_t> compressedSize() const noexcept { return compressedSize_; }
    std::optional<std::uint64_t> localHeaderOffset() const noexcept { return localHeaderOffset_; }
    std::optional<std::uint32_t> diskStartNumber() const noexcept { return diskStartNumber_; }
    // The item's data bytes as stored, for readers that lay the values out by which header fields
    // are at their maximum.
    const Bytes& rawData() const noexcept { return rawData_; }

private:
    std::int64_t length_ = 0;
    std::optional<std::uint64_t> uncompressedSize_;
    std::optional<std::uint64_t> compressedSize_;
    std::optional<std::uint64_t> localHeaderOffset_;
    std::optional<std::uint32_t> diskStartNumber_;
    Bytes rawData_;
};

}  // namespace zerade
