#pragma once

#include "Zerade/Zip/ZipStructs/FileHeaderFields.h"

namespace zerade {

// The header in front of each member's data; reading it leaves the position at the data's first byte.
class LocalFileHeader : public FileHeaderFields {
public:
    static constexpr std::uint32_t signature = 0x04034B50;
    static constexpr std::int64_t minLength = 30;

    static LocalFileHeader read(SplitData& data, Position& position);

    // The version needed to extract.
    Version version() const noexcept { return versionNeeded(); }
    const Bytes& filename() const noexcept { return filename_; }
    // Raw bytes, not split into items.
    const Bytes& extraField() const noexcept { return extraField_; }

private:
    Bytes filename_;
    Bytes extraField_;
};

}  // namespace zerade
