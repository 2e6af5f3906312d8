/*
 * Wraps zlib in two directions, raw inflation of zlib-framed buffers and deflation into a
 * caller-chosen framing, and adds a UTF-8 check for decoded text. Both zlib functions drive one
 * z_stream in a loop that grows the output vector, read the amount written from total_out, release
 * the stream and then trim the vector to the bytes produced.
 */
#include "engine/core/Zlib.h"

#include <zlib.h>

#include <limits>

#include "engine/core/StringExtension.h"

namespace kelvra::data {

namespace {

// Inflation cap in bytes. Output that reaches exactly this size is returned as it stands, even
// when the stream has not ended.
constexpr std::size_t kMaximumInflatedSize = 8'000'000;

}  // namespace

std::vector<std::uint8_t> decompressed(const std::vector<std::uint8_t>& data) {
    // Fewer than two bytes cannot even hold the skipped header.
    if (data.size() < 2) return {};
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return {};
    // Grown as output arrives rather than reserved whole: most inputs are far below the cap.
    std::vector<std::uint8_t> out(std::min<std::size_t>(kMaximumInflatedSize, 65536));
    zs.next_in = const_cast<Bytef*>(data.data() + 2);
    zs.avail_in = static_cast<uInt>(data.size() - 2);
    int status = Z_OK;
    for (;;) {
        // The buffer grows only once it is full, by doubling (65,536, then 131,072 and so on),
        // with the last step clamped to the cap.
        if (zs.total_out == out.size()) {
            if (out.size() == kMaximumInflatedSize) break;
            out.resize(std::min(kMaximumInflatedSize, out.size() * 2));
        }
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        status = inflate(&zs, Z_NO_FLUSH);
        if (status != Z_OK) break;
    }
    const std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    const bool capped = produced == kMaximumInflatedSize;
    // A stream that stops before Z_STREAM_END, for example with Z_BUF_ERROR on truncated input,
    // gives empty output unless it filled the cap.
    if (status != Z_STREAM_END && !capped) return {};
    out.resize(produced);
    return out;
}

std::optional<std::vector<std::uint8_t>> gzipped(const std::vector<std::uint8_t>& data, int level,
                                                 int wBits) {
    if (data.empty()) return std::vector<std::uint8_t>{};
    // avail_in is a uInt, so a larger input cannot be handed over in one piece.
    if (data.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, wBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // Sized from deflateBound plus 32 bytes. The loop doubles the buffer if Z_FINISH still runs
    // out of room.
    std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (zs.total_out == out.size()) out.resize(out.size() * 2);
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        status = deflate(&zs, Z_FINISH);
        // Z_BUF_ERROR with a full buffer only means there was no room, so the loop grows the
        // buffer and calls deflate again.
        if (status == Z_BUF_ERROR && zs.avail_out == 0) status = Z_OK;
    }
    const std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

std::optional<std::string> string(const std::vector<std::uint8_t>& data) {
    std::string text(data.begin(), data.end());
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

}  // namespace kelvra::data
