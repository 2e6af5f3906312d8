/*
 * Computes whole-file MD5 and SHA-512 digests through OpenSSL's EVP interface. Each digest fills a
 * FileHashComputationContext with init, update and final steps over one EVP_MD_CTX, then hands it
 * to hashOfFileAtPath, which feeds the file's chunks and formats the result; any failure gives "".
 */
#include "engine/duplicate/FileHash.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "engine/core/FileHashUnit.h"

namespace kelvra {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string digestWith(const std::string& path, const EVP_MD* algorithm) {
    // The deleter frees the context when this returns, after hashOfFileAtPath has finished with
    // it; a failed allocation gives "".
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> state(EVP_MD_CTX_new());
    if (!state) return "";
    FileHashComputationContext context;
    context.initFunction = [algorithm](void* object) {
        return EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(object), algorithm, nullptr) == 1;
    };
    context.updateFunction = [](void* object, const unsigned char* bytes, std::uint32_t length) {
        return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(object), bytes, length) == 1;
    };
    context.finalFunction = [](unsigned char* digest, void* object) {
        return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(object), digest, nullptr) == 1;
    };
    context.digestLength = static_cast<std::uint64_t>(EVP_MD_get_size(algorithm));
    context.hashObjectPointer = state.get();
    return FileHash::hashOfFileAtPath(path, context);
}

}  // namespace

std::string FileHash::md5HashOfFileAtPath(const std::string& path) { return digestWith(path, EVP_md5()); }

std::string FileHash::SHA512HashOfFileAtPath(const std::string& path) { return digestWith(path, EVP_sha512()); }

std::string FileHash::hashOfFileAtPath(const std::string& path, const FileHashComputationContext& context) {
    const int fd = FileHashUnit::openRegularFile(path);
    if (fd < 0) return "";
    bool complete = context.initFunction(context.hashObjectPointer);
    if (complete) {
        // A failed update clears `complete`, which the last callback hands back to readChunks. The
        // assignment then takes readChunks's own result, so a read error also ends with "".
        complete = FileHashUnit::readChunks(
            fd,
            [&](const unsigned char* bytes, std::size_t count) {
                if (!context.updateFunction(context.hashObjectPointer, bytes, static_cast<std::uint32_t>(count)))
                    complete = false;
            },
            [&complete] { return complete; });
    }
    ::close(fd);
    // An interrupted digest is never finalised, so a partly read file gives "" rather than the
    // digest of its first bytes.
    if (!complete) return "";
    std::vector<unsigned char> digest(context.digestLength);
    if (!context.finalFunction(digest.data(), context.hashObjectPointer)) return "";
    return FileHashUnit::hexString(digest.data(), digest.size());
}

}  // namespace kelvra
