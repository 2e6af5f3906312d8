/*
 * Checks UTF-8 sequence by sequence and returns the bytes unchanged when all pass; re-encodes
 * Latin-1 as UTF-8. decodeText picks one of the two by the given encoding.
 */
#include "Zerade/Shared/Text.h"

namespace zerade {

namespace {

bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<std::string> decodeUTF8(const Bytes& bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t lowest;
        std::uint32_t cp;
        // The lead byte fixes the sequence length and the smallest code point that length may
        // encode. Stray continuation bytes and bytes from 0xF8 up fail here.
        if ((b & 0xE0) == 0xC0) {
            length = 2, lowest = 0x80, cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, lowest = 0x800, cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, lowest = 0x10000, cp = b & 0x07;
        } else {
            return std::nullopt;
        }
        if (n - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            if (!isContinuation(bytes[i + k])) return std::nullopt;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        // Example: C0 80 decodes to 0, below 0x80, so this overlong form fails. ED A0 80 decodes
        // to U+D800, a surrogate, and fails too.
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        i += length;
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string decodeLatin1(const Bytes& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            // Bytes from 0x80 up become two bytes; for example, 0xE9 gives C3 A9.
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

std::optional<std::string> decodeText(const Bytes& bytes, TextEncoding encoding) {
    // Latin-1 never fails, so only UTF-8 can yield none.
    if (encoding == TextEncoding::isoLatin1) return decodeLatin1(bytes);
    return decodeUTF8(bytes);
}

}  // namespace zerade
