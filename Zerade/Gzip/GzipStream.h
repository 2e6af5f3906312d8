#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Zerade/Gzip/GzipHeader.h"
#include "Zerade/Shared/CRC.h"
#include "Zerade/Shared/Inflater.h"
#include "Zerade/Shared/SwappableInteger.h"

namespace zerade {

// Decodes one GZIP member whose bytes arrive in one piece or several. The last 8 bytes seen are held
// back as the possible footer and checked against the decoded data on the last piece.
class GzipStream {
public:
    // Throws CompressionError.initFailed when the decoder cannot start.
    explicit GzipStream(Inflater::Backend backend = Inflater::defaultBackend());
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // The bytes decoded from this piece. Pieces come in input order; the last has `endOfFile` true and
    // the stream is not used after it. Throws GzipError, VudurError.unsupportedCompression and
    // CompressionError.processingError; a last piece that leaves the member unfinished (truncated header
    // or deflate data) throws instead of returning short.
    Bytes process(const std::uint8_t* data, std::size_t count, bool endOfFile = true);
    Bytes process(const Bytes& data, bool endOfFile = true) { return process(data.data(), data.size(), endOfFile); }
    // The same, appending the decoded bytes to `output` (which a caller decoding piece after piece keeps,
    // so its memory is reused). A call that throws leaves `output` as it found it.
    void process(const std::uint8_t* data, std::size_t count, bool endOfFile, Bytes& output);

    GzipHeader fileHeader;
    const std::optional<std::string>& originalFileName() const noexcept { return fileHeader.originalFileName; }
    const std::optional<std::chrono::system_clock::time_point>& lastModification() const noexcept {
        return fileHeader.lastModificationTime;
    }

private:
    std::unique_ptr<Inflater> compressionStream_;
    CRC<std::uint32_t> uncompressedDataChecksum_;
    std::int64_t uncompressedDataSize_ = 0;
    std::optional<Bytes> potentialFooterData_;
    // The decoder saw the end of the deflate data; bytes after it are never decoded.
    bool decoderEnded_ = false;
};

}  // namespace zerade
