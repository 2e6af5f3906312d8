#include "Zerade/Gzip/GzipStream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Zerade/Gzip/GzipError.h"
#include "Zerade/Gzip/GzipFooter.h"
#include "Zerade/Shared/CompressionError.h"
#include "Zerade/Zip/VudurError.h"

namespace zerade {

GzipStream::GzipStream(Inflater::Backend backend) : compressionStream_(std::make_unique<Inflater>(backend)) {}

GzipStream::~GzipStream() = default;

Bytes GzipStream::process(const std::uint8_t* data, std::size_t count, bool endOfFile) {
    Bytes result;
    process(data, count, endOfFile, result);
    return result;
}

void GzipStream::process(const std::uint8_t* data, std::size_t count, bool endOfFile, Bytes& output) {
    // This call's input is the held-back tail followed by `data`. It is addressed as one run of
    // `length` bytes but never copied into one: the tail is at most 8 bytes, the piece may be large.
    constexpr auto footerLength = static_cast<std::size_t>(GzipFooter::length);
    std::array<std::uint8_t, footerLength> held{};
    const std::size_t heldCount = potentialFooterData_ ? potentialFooterData_->size() : 0;
    if (heldCount > 0) std::memcpy(held.data(), potentialFooterData_->data(), heldCount);
    const std::size_t length = heldCount + count;
    auto byteAt = [&](std::size_t i) { return i < heldCount ? held[i] : data[i - heldCount]; };

    const std::size_t tail = std::min(length, footerLength);
    Bytes newTail(tail);
    for (std::size_t i = 0; i < tail; ++i) newTail[i] = byteAt(length - tail + i);
    potentialFooterData_ = std::move(newTail);

    std::size_t position = 0;
    if (!fileHeader.isComplete()) {
        const std::size_t headerInput = endOfFile ? length : length - tail;
        // Only while the header is incomplete, and so only for small first pieces, is the input joined.
        Bytes joined;
        const std::uint8_t* headerBytes = data;
        if (heldCount > 0) {
            joined.reserve(headerInput);
            for (std::size_t i = 0; i < headerInput; ++i) joined.push_back(byteAt(i));
            headerBytes = joined.data();
        }
        position = static_cast<std::size_t>(fileHeader.read(headerBytes, static_cast<std::int64_t>(headerInput)));
        if (!fileHeader.isComplete()) {
            // A member that ends inside its header has no data and no footer.
            if (endOfFile) throw GzipError(GzipError::invalidFooter);
            return;
        }
    }
    if (fileHeader.compressionMethod != GzipCompressionMethod::deflate) {
        throw VudurError(VudurError::unsupportedCompression);
    }

    // The decoder takes [position, end): everything but the last 8 bytes, first from the held tail,
    // then from the piece. Bytes behind the end of the deflate data are never decoded.
    const std::size_t end = length > position + footerLength ? length - footerLength : position;
    const std::size_t before = output.size();
    try {
        auto feed = [&](const std::uint8_t* bytes, std::size_t n) {
            if (decoderEnded_ || n == 0) return;
            const std::size_t sizeBefore = output.size();
            const auto outcome = compressionStream_->append(bytes, n, output, uncompressedDataChecksum_);
            uncompressedDataSize_ += static_cast<std::int64_t>(output.size() - sizeBefore);
            if (outcome == Inflater::Outcome::ended) decoderEnded_ = true;
            if (outcome != Inflater::Outcome::needsInput && outcome != Inflater::Outcome::ended) {
                throw CompressionError(CompressionError::processingError);
            }
        };
        if (position < std::min(heldCount, end)) feed(held.data() + position, std::min(heldCount, end) - position);
        const std::size_t start = std::max(position, heldCount);
        if (start < end) feed(data + (start - heldCount), end - start);
        // The last piece is used up and the deflate data has not ended: truncated.
        if (endOfFile && !decoderEnded_) throw CompressionError(CompressionError::processingError);

        if (endOfFile) {
            const GzipFooter footer(potentialFooterData_->data(), static_cast<std::int64_t>(potentialFooterData_->size()));
            if (footer.checksum() != uncompressedDataChecksum_.value()) throw GzipError(GzipError::invalidDataChecksum);
            if (footer.uncompressedDataSize() != static_cast<std::uint32_t>(uncompressedDataSize_)) {
                throw GzipError(GzipError::invalidUncompressedFileSize);
            }
        }
    } catch (...) {
        output.resize(before);
        throw;
    }
}

}  // namespace zerade
