#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvra {

// Text helpers. Positions and lengths count user-perceived characters (extended grapheme clusters).

// The ASCII code of each character that has one, in order; "\r\n" is one character with code 10.
std::vector<std::uint8_t> asciiValues(const std::string& text);

// Character position of the first occurrence of `sub` (code units compared exactly), or with
// `backwards` of the last one (canonically equivalent forms match); -1 when absent or `sub` is empty.
long positionOf(const std::string& text, const std::string& sub, bool backwards = false);

// The characters from `lower` up to but not including `upper`; "error" when a bound is negative, lies
// beyond the text or the range is reversed.
std::string substring(const std::string& text, long lower, long upper);

// RFC 1321 digest of the UTF-8 bytes as 32 lower-case hexadecimal digits (the records' identities use
// the upper-case MD5 instead).
std::string md5(const std::string& text);

bool isValidUTF8(const std::string& bytes);
// Invalid sequences replaced by U+FFFD.
std::string repairedUTF8(const std::string& bytes);
// As above; valid text is handed back without a copy.
std::string repairedUTF8(std::string&& bytes);

}  // namespace kelvra
