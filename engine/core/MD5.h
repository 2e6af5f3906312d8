#pragma once

#include <string>

namespace kelvra {

// RFC 1321 digest of the text's UTF-8 bytes as 32 upper-case hexadecimal digits. Category
// identities are built on it; it is not interchangeable with the lower-case digest of the text
// helpers.
std::string MD5(const std::string& text);

}  // namespace kelvra
