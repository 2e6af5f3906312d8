#pragma once

#include <optional>
#include <string>

#include "Zerade/Shared/SwappableInteger.h"

namespace zerade {

enum class TextEncoding { utf8, isoLatin1 };

// The bytes decoded with `encoding`, or none when they are not valid in it.
std::optional<std::string> decodeText(const Bytes& bytes, TextEncoding encoding);

// The bytes as text when they are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), else none.
std::optional<std::string> decodeUTF8(const Bytes& bytes);

// ISO 8859-1: every byte is one character; the result is UTF-8.
std::string decodeLatin1(const Bytes& bytes);

}  // namespace zerade
