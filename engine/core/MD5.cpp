/*
 * Hashes the text's bytes with MD5 through OpenSSL's one-shot EVP_Digest and spells the digest in
 * upper-case hex, high nibble first.
 */
#include "engine/core/MD5.h"

#include <openssl/evp.h>

namespace kelvra {

std::string MD5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // For example, byte 0x3C gives '3' then 'C'.
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0xF]);
    }
    return out;
}

}  // namespace kelvra
