#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Zerade/Zip/SplitData.h"

namespace zerade {

// A recognised item of an extra field or of the Zip64 end record's extensible data sector.
class ExtensibleDataField {
public:
    virtual ~ExtensibleDataField() = default;
    virtual std::uint16_t headerID() const noexcept = 0;
    // The item's data size, without its 4-byte item header.
    virtual std::int64_t length() const noexcept = 0;
};

using ExtensibleDataFieldPtr = std::shared_ptr<const ExtensibleDataField>;

// Splits an area of `length` bytes at `position` into its items, keeping the recognised ones in file
// order and skipping (with a debug line) the rest. Afterwards the position stands `length` bytes on.
// Throws ZipError.invalidExtraField for an area of 1 to 3 or a negative number of bytes and for an
// item that runs past the area.
std::vector<ExtensibleDataFieldPtr> readExtensibleData(SplitData& data, Position& position, std::int64_t length);

}  // namespace zerade
