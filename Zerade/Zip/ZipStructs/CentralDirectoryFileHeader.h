#pragma once

#include <vector>

#include "Zerade/Zip/ZipStructs/ExtensibleDataField.h"
#include "Zerade/Zip/ZipStructs/FileHeaderFields.h"
#include "Zerade/Zip/ZipStructs/InternalFileAttribute.h"

namespace zerade {

// One entry of the central directory.
class CentralDirectoryFileHeader : public FileHeaderFields {
public:
    static constexpr std::uint32_t signature = 0x02014B50;
    static constexpr std::int64_t minLength = 46;
    static constexpr std::int64_t maxLength = 46 + 3 * 65535;
    // Headers longer than this get a debug line; they are still read.
    static constexpr std::int64_t recommendedMaxLength = 65535;

    static CentralDirectoryFileHeader read(SplitData& data, Position& position);

    // Bytes the header occupies, name, extra field and comment included.
    std::int64_t length() const noexcept {
        return minLength + filenameLength() + extraFieldLength() + fileCommentLength_;
    }

    // The version made by.
    Version version() const noexcept { return version_; }
    std::uint16_t fileCommentLength() const noexcept { return fileCommentLength_; }
    std::uint16_t diskNumberStart() const noexcept { return diskNumberStart_; }
    InternalFileAttribute internalAttributes() const noexcept { return internalAttributes_; }
    std::uint32_t externalAttributes() const noexcept { return externalAttributes_; }
    std::uint32_t offsetOfLocalHeader() const noexcept { return offsetOfLocalHeader_; }
    const Bytes& filename() const noexcept { return filename_; }
    // The recognised items, in file order.
    const std::vector<ExtensibleDataFieldPtr>& extraField() const noexcept { return extraField_; }
    const Bytes& fileComment() const noexcept { return fileComment_; }

private:
    Version version_;
    std::uint16_t fileCommentLength_ = 0;
    std::uint16_t diskNumberStart_ = 0;
    InternalFileAttribute internalAttributes_;
    std::uint32_t externalAttributes_ = 0;
    std::uint32_t offsetOfLocalHeader_ = 0;
    Bytes filename_;
    std::vector<ExtensibleDataFieldPtr> extraField_;
    Bytes fileComment_;
};

}  // namespace zerade
