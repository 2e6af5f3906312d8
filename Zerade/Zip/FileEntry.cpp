/*
 * Describes one archive member from its central directory header and extracts its contents. The
 * constructor copies the header fields, decodes the name and comment text, and replaces Zip64
 * placeholders with values from the Zip64 extra item. Extraction reads the local header and
 * refuses encrypted members. It then copies stored data, or inflates deflated data straight into
 * the caller's buffer, computing the CRC-32 on the way. The central directory sizes bound the
 * memory reserved, and the output must match the declared size exactly.
 */
#include "Zerade/Zip/FileEntry.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Zerade/Shared/CRC.h"
#include "Zerade/Shared/CompressionError.h"
#include "Zerade/Shared/HugePages.h"
#include "Zerade/Zip/VudurError.h"
#include "Zerade/Zip/ZipError.h"
#include "Zerade/Zip/ZipStructs/LocalFileHeader.h"
#include "Zerade/Zip/ZipStructs/Zip64ExtendedInformationExtraField.h"

namespace zerade {

namespace {

// A 32-bit size or offset equal to kMax32, or a disk number equal to kMax16, is the Zip64
// placeholder: the real value is in the Zip64 extra item.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFFu;
// Deflate cannot expand data by more than about 1032:1 (a 258-byte match costs at least two bits).
constexpr std::int64_t kMaxDeflateRatio = 1032;
constexpr std::int64_t kDeflateSlack = 1024;

// Zip64 values are unsigned 64-bit, but sizes and offsets are kept as int64. A value past
// INT64_MAX fails as invalidExtraField instead of turning negative.
std::int64_t toSigned(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw ZipError(ZipError::invalidExtraField);
    }
    return static_cast<std::int64_t>(value);
}

// Resolves the header values that hold the Zip64 placeholder. An item whose size is exactly what the
// placeholders need is laid out as the format lays it out: only those values, in the order uncompressed
// size, compressed size, local header offset, disk (real archives over 4 GiB carry offset-only items).
// Any other item is read by fixed position, the first missing value failing the entry.
struct Zip64Values {
    std::int64_t compressedSize, uncompressedSize, diskStartNumber, localHeaderOffset;
};

void resolveZip64(const CentralDirectoryFileHeader& header, Zip64Values& values) {
    const bool compressedMax = header.compressedSize() == kMax32;
    const bool uncompressedMax = header.uncompressedSize() == kMax32;
    const bool diskMax = header.diskNumberStart() == kMax16;
    const bool offsetMax = header.offsetOfLocalHeader() == kMax32;
    // With no placeholder, the Zip64 item is not needed, even when it is absent.
    if (!compressedMax && !uncompressedMax && !diskMax && !offsetMax) return;

    const Zip64ExtendedInformationExtraField* item = nullptr;
    // Should several Zip64 items be present, the last one found is used.
    for (const auto& field : header.extraField()) {
        if (field->headerID() == Zip64ExtendedInformationExtraField::headerIdentifier) {
            item = static_cast<const Zip64ExtendedInformationExtraField*>(field.get());
        }
    }
    if (item == nullptr) throw ZipError(ZipError::missingZip64ExtendedInformation);

    // Example: when the uncompressed size and the offset are both placeholders, the packed length
    // is 8 + 8 = 16. An item of exactly 16 bytes is then read as those two values, in that order.
    const std::int64_t packedLength = 8 * (uncompressedMax + compressedMax + offsetMax) + 4 * diskMax;
    if (item->length() == packedLength) {
        const std::uint8_t* p = item->rawData().data();
        if (uncompressedMax) values.uncompressedSize = toSigned(loadLittleEndian<std::uint64_t>(p)), p += 8;
        if (compressedMax) values.compressedSize = toSigned(loadLittleEndian<std::uint64_t>(p)), p += 8;
        if (offsetMax) values.localHeaderOffset = toSigned(loadLittleEndian<std::uint64_t>(p)), p += 8;
        if (diskMax) values.diskStartNumber = loadLittleEndian<std::uint32_t>(p);
        return;
    }
    auto take = [](const auto& value) {
        if (!value) throw ZipError(ZipError::missingZip64ExtendedInformation);
        return toSigned(*value);
    };
    if (compressedMax) values.compressedSize = take(item->compressedSize());
    if (uncompressedMax) values.uncompressedSize = take(item->uncompressedSize());
    if (diskMax) values.diskStartNumber = take(item->diskStartNumber());
    if (offsetMax) values.localHeaderOffset = take(item->localHeaderOffset());
}

// Inflates exactly `declared` bytes out of the member's compressed bytes into `out`, adding them to
// `checksum`, or throws.
void inflateMember(SplitData& data, Position position, std::int64_t compressedSize, std::int64_t declared, Bytes& out,
                   CRC<std::uint32_t>& checksum, Inflater::Backend backend) {
    // Refuse up front what the compressed bytes cannot produce, so a tiny archive cannot demand gigabytes.
    if (declared > 0 && (compressedSize > (std::numeric_limits<std::int64_t>::max() - kDeflateSlack) / kMaxDeflateRatio ||
                         declared > compressedSize * kMaxDeflateRatio + kDeflateSlack)) {
        // Example: 1,000 compressed bytes allow at most 1,000 × 1032 + 1024 = 1,033,024 declared
        // bytes. The first test keeps that product from overflowing int64, and a declared size of
        // 0 skips the check.
        throw ZipError(ZipError::sizeMismatch);
    }
    // clear keeps the existing capacity, so a buffer already big enough from an earlier member
    // needs no new allocation.
    out.clear();
    try {
        // Reserved, not filled: only pages the decoder writes are ever touched.
        out.reserve(static_cast<std::size_t>(declared));
    } catch (const std::bad_alloc&) {
        throw VudurError(VudurError::insufficientMemory);
    }
    // The hint comes before any byte is written, because huge pages are chosen at first write. A
    // capacity under 2 MiB gets no hint.
    preferHugePages(out.data(), out.capacity());
    Inflater inflater(backend);
    bool ended = false;
    data.visit(position, compressedSize, [&](const std::uint8_t* piece, std::size_t count) {
        // Once the deflate end has been decoded, later pieces are ignored and any trailing
        // compressed bytes go unchecked.
        if (ended) return;
        // Passing declared as the limit makes the decoder stop with overLimit instead of growing
        // the output past the declared size.
        switch (inflater.append(piece, count, out, checksum, static_cast<std::size_t>(declared))) {
            case Inflater::Outcome::needsInput:
                break;
            case Inflater::Outcome::ended:
                ended = true;
                break;
            case Inflater::Outcome::overLimit:
                throw ZipError(ZipError::sizeMismatch);
            case Inflater::Outcome::outOfMemory:
                throw VudurError(VudurError::insufficientMemory);
            case Inflater::Outcome::corrupt:
                throw ZipError(ZipError::corruptedData);
        }
    });
    if (!ended) throw ZipError(ZipError::corruptedData);
    // Output can only be short here, because longer output has already failed with overLimit.
    if (out.size() != static_cast<std::size_t>(declared)) throw ZipError(ZipError::sizeMismatch);
}

}  // namespace

FileEntry::FileEntry(const CentralDirectoryFileHeader& header, TextEncoding encoding) {
    filename_ = decodeText(header.filename(), encoding).value_or(std::string());
    // An empty comment stays none, and a non-empty one that is not valid in the encoding is none
    // too.
    if (!header.fileComment().empty()) comment_ = decodeText(header.fileComment(), encoding);
    lastModification_ = modificationPointInTime(header.modificationDate(), header.modificationTime());
    checksum_ = header.crc32checksum();
    compressionMethod_ = header.compressionMethod();
    compressionOption1_ = header.flags().contains(GeneralPurposeBitFlag::compressionOption1);
    compressionOption2_ = header.flags().contains(GeneralPurposeBitFlag::compressionOption2);
    // The 32-bit and 16-bit header values widen into int64 without loss, and resolveZip64
    // overwrites only the placeholders.
    Zip64Values values{header.compressedSize(), header.uncompressedSize(), header.diskNumberStart(),
                       header.offsetOfLocalHeader()};
    resolveZip64(header, values);
    compressedSize_ = values.compressedSize;
    uncompressedSize_ = values.uncompressedSize;
    diskStartNumber_ = values.diskStartNumber;
    localHeaderOffset_ = values.localHeaderOffset;
}

Bytes FileEntry::extract(SplitData& data) const {
    Bytes bytes;
    extract(data, bytes);
    return bytes;
}

void FileEntry::extract(SplitData& data, Bytes& bytes, Inflater::Backend backend) const {
    Position position{diskStartNumber_, localHeaderOffset_};
    const LocalFileHeader local = LocalFileHeader::read(data, position);
    // Encryption is judged from the local header's flags, not from the central directory's.
    if (local.flags().contains(GeneralPurposeBitFlag::encryptedFile)) {
        throw VudurError(VudurError::unsupportedEncryption);
    }
    // Sizes always come from the central directory; a data descriptor is never read.
    data.checkRange(position, compressedSize_);
    // Any exception leaves bytes empty, including a checksum mismatch after every byte was
    // written. clear keeps the capacity for the next member.
    bytes.clear();
    try {
        fill(data, position, bytes, backend);
    } catch (...) {
        bytes.clear();
        throw;
    }
}

// Both methods feed the same CRC, so the single comparison at the end covers stored and deflated
// members alike.
void FileEntry::fill(SplitData& data, Position position, Bytes& bytes, Inflater::Backend backend) const {
    CRC<std::uint32_t> crc;
    switch (compressionMethod_) {
        case CompressionMethod::noCompression:
            // A stored member's two sizes must agree before anything is read.
            if (compressedSize_ != uncompressedSize_) throw ZipError(ZipError::sizeMismatch);
            bytes.clear();
            try {
                // With exactly compressedSize_ reserved, the appends below fit without
                // reallocating as long as visit delivers that many bytes.
                bytes.reserve(static_cast<std::size_t>(compressedSize_));
            } catch (const std::bad_alloc&) {
                throw VudurError(VudurError::insufficientMemory);
            }
            preferHugePages(bytes.data(), bytes.capacity());
            data.visit(position, compressedSize_, [&](const std::uint8_t* piece, std::size_t count) {
                bytes.insert(bytes.end(), piece, piece + count);
                crc.add(piece, count);
            });
            break;
        case CompressionMethod::deflated:
            inflateMember(data, position, compressedSize_, uncompressedSize_, bytes, crc, backend);
            break;
        default:
            throw VudurError(VudurError::unsupportedCompression);
    }
    // The CRC of the decoded output, not of the compressed bytes, is compared with the central
    // directory's value.
    if (crc.value() != checksum_) throw ZipError(ZipError::checksumMismatch);
}

}  // namespace zerade
