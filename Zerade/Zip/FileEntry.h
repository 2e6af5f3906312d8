#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Zerade/Shared/Inflater.h"
#include "Zerade/Shared/Text.h"
#include "Zerade/Zip/SplitData.h"
#include "Zerade/Zip/ZipStructs/CentralDirectoryFileHeader.h"

namespace zerade {

// One member of an open archive: what callers see of its central directory header, plus where its
// local header lies. Extraction reads the member again each time; nothing is cached.
class FileEntry {
public:
    // Throws ZipError.missingZip64ExtendedInformation when a header field holds the Zip64 placeholder
    // and the Zip64 item gives no value for it.
    explicit FileEntry(const CentralDirectoryFileHeader& header, TextEncoding encoding = TextEncoding::utf8);

    // Empty when the name's bytes are not valid in the encoding.
    const std::string& filename() const noexcept { return filename_; }
    void setFilename(std::string filename) { filename_ = std::move(filename); }
    const std::optional<std::string>& comment() const noexcept { return comment_; }
    void setComment(std::optional<std::string> comment) { comment_ = std::move(comment); }
    std::chrono::system_clock::time_point lastModification() const noexcept { return lastModification_; }
    void setLastModification(std::chrono::system_clock::time_point value) noexcept { lastModification_ = value; }
    CompressionMethod compressionMethod() const noexcept { return compressionMethod_; }
    void setCompressionMethod(CompressionMethod method) noexcept { compressionMethod_ = method; }
    bool compressionOption1() const noexcept { return compressionOption1_; }
    void setCompressionOption1(bool value) noexcept { compressionOption1_ = value; }
    bool compressionOption2() const noexcept { return compressionOption2_; }
    void setCompressionOption2(bool value) noexcept { compressionOption2_ = value; }

    std::uint32_t checksum() const noexcept { return checksum_; }
    std::int64_t compressedSize() const noexcept { return compressedSize_; }
    std::int64_t uncompressedSize() const noexcept { return uncompressedSize_; }

    // The member's contents, checked against its size and CRC-32. Throws VudurError for encrypted
    // members and methods other than stored and deflated, ZipError.sizeMismatch / checksumMismatch /
    // corruptedData for damaged data, and the reading errors of the local header and the data.
    Bytes extract(SplitData& data) const;
    // The same into `output`, whose memory is reused: callers extracting many members avoid fresh pages
    // for each. On an error `output` holds no member's contents. `backend` picks the deflate decoder.
    void extract(SplitData& data, Bytes& output, Inflater::Backend backend = Inflater::defaultBackend()) const;

private:
    void fill(SplitData& data, Position position, Bytes& bytes, Inflater::Backend backend) const;

    std::string filename_;
    std::optional<std::string> comment_;
    std::chrono::system_clock::time_point lastModification_;
    std::uint32_t checksum_ = 0;
    std::int64_t compressedSize_ = 0;
    std::int64_t uncompressedSize_ = 0;
    CompressionMethod compressionMethod_ = CompressionMethod::noCompression;
    bool compressionOption1_ = false;
    bool compressionOption2_ = false;
    std::int64_t diskStartNumber_ = 0;
    std::int64_t localHeaderOffset_ = 0;
};

using FileEntryPtr = std::shared_ptr<FileEntry>;

}  // namespace zerade
