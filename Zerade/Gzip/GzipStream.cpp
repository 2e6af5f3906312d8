#include "Zerade/Gzip/GzipStream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "Zerade/Gzip/GzipError.h"
#include "Zerade/Gzip/GzipFooter.h"
#include "Zerade/Shared/CompressionError.h"
#include "Zerade/Zip/VudurError.h"

namespace zerade {

struct GzipStream::Decoder {
    z_stream stream{};
    // One output area for every pass, allocated once: small pieces must not cost a fresh area each.
    Bytes area = Bytes(GzipStream::outputAreaSize);
};

GzipStream::GzipStream() : compressionStream_(std::make_unique<Decoder>()) {
    if (inflateInit2(&compressionStream_->stream, -MAX_WBITS) != Z_OK) {
        throw CompressionError(CompressionError::initFailed);
    }
}

GzipStream::~GzipStream() { inflateEnd(&compressionStream_->stream); }

Bytes GzipStream::process(const std::uint8_t* data, std::size_t count, bool endOfFile) {
    // Join the held-back tail in front of this piece so every byte is seen once, in order.
    Bytes joinedStorage;
    const std::uint8_t* input = data;
    std::size_t length = count;
    if (potentialFooterData_ && !potentialFooterData_->empty()) {
        joinedStorage.reserve(potentialFooterData_->size() + count);
        joinedStorage.insert(joinedStorage.end(), potentialFooterData_->begin(), potentialFooterData_->end());
        if (count > 0) joinedStorage.insert(joinedStorage.end(), data, data + count);
        input = joinedStorage.data();
        length = joinedStorage.size();
    }
    const std::size_t tail = std::min<std::size_t>(length, GzipFooter::length);
    potentialFooterData_ = Bytes(input + length - tail, input + length);

    std::size_t position = 0;
    if (!fileHeader.isComplete()) {
        const std::size_t headerInput = endOfFile ? length : length - tail;
        position = static_cast<std::size_t>(fileHeader.read(input, static_cast<std::int64_t>(headerInput)));
        if (!fileHeader.isComplete()) {
            // A member that ends inside its header has no data and no footer.
            if (endOfFile) throw GzipError(GzipError::invalidFooter);
            return Bytes();
        }
    }
    if (fileHeader.compressionMethod != GzipCompressionMethod::deflate) {
        throw VudurError(VudurError::unsupportedCompression);
    }

    Bytes result;
    z_stream& zs = compressionStream_->stream;
    const std::uint8_t* source = input + position;
    std::size_t sourceLeft = length - position > GzipFooter::length ? length - position - GzipFooter::length : 0;
    while (!decoderEnded_) {
        if (zs.avail_in == 0 && sourceLeft > 0) {
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(sourceLeft, std::numeric_limits<uInt>::max()));
            zs.next_in = const_cast<Bytef*>(source);
            zs.avail_in = chunk;
            source += chunk;
            sourceLeft -= chunk;
        }
        Bytes& area = compressionStream_->area;
        zs.next_out = area.data();
        zs.avail_out = static_cast<uInt>(outputAreaSize);
        const uInt inputBefore = zs.avail_in;
        const int status = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = outputAreaSize - zs.avail_out;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            throw CompressionError(CompressionError::processingError);
        }
        result.insert(result.end(), area.begin(), area.begin() + static_cast<long>(produced));
        uncompressedDataChecksum_.add(area.data(), produced);
        uncompressedDataSize_ += static_cast<std::int64_t>(produced);
        if (status == Z_STREAM_END) {
            decoderEnded_ = true;
            break;
        }
        const bool progressed = produced > 0 || zs.avail_in != inputBefore;
        const bool inputLeft = zs.avail_in > 0 || sourceLeft > 0;
        if (!endOfFile) {
            // Room left in the area means the decoder has taken all it was given.
            if (zs.avail_out > 0 && !inputLeft) break;
        } else if (!progressed && !inputLeft) {
            // The last piece is used up and the deflate data has not ended: truncated.
            throw CompressionError(CompressionError::processingError);
        }
    }
    // Input after the end of the deflate data is not decoded.
    if (decoderEnded_) {
        zs.avail_in = 0;
    }

    if (endOfFile) {
        const GzipFooter footer(potentialFooterData_->data(), static_cast<std::int64_t>(potentialFooterData_->size()));
        if (footer.checksum() != uncompressedDataChecksum_.value()) throw GzipError(GzipError::invalidDataChecksum);
        if (footer.uncompressedDataSize() != static_cast<std::uint32_t>(uncompressedDataSize_)) {
            throw GzipError(GzipError::invalidUncompressedFileSize);
        }
    }
    return result;
}

}  // namespace zerade
