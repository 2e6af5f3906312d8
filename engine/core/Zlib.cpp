#include "engine/core/Zlib.h"

#include <zlib.h>

#include "engine/core/StringExtension.h"

namespace kelvra::data {

namespace {

constexpr std::size_t kMaximumInflatedSize = 8'000'000;

}  // namespace

std::vector<std::uint8_t> decompressed(const std::vector<std::uint8_t>& data) {
    if (data.size() < 2) return {};
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return {};
    // Grown as output arrives rather than reserved whole: most inputs are far below the cap.
    std::vector<std::uint8_t> out(std::min<std::size_t>(kMaximumInflatedSize, 65536));
    zs.next_in = const_cast<Bytef*>(data.data() + 2);
    zs.avail_in = static_cast<uInt>(data.size() - 2);
    int status = Z_OK;
    for (;;) {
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
    if (status != Z_STREAM_END && !capped) return {};
    out.resize(produced);
    return out;
}

std::optional<std::string> string(const std::vector<std::uint8_t>& data) {
    std::string text(data.begin(), data.end());
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

}  // namespace kelvra::data
