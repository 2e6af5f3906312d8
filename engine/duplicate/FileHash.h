#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kelvra {

// How FileHash digests a file: three steps over one shared digest state.
struct FileHashComputationContext {
    std::function<bool(void* hashObject)> initFunction;
    std::function<bool(void* hashObject, const unsigned char* bytes, std::uint32_t length)> updateFunction;
    std::function<bool(unsigned char* digest, void* hashObject)> finalFunction;
    std::uint64_t digestLength = 0;
    void* hashObjectPointer = nullptr;
};

// Whole-file digests as lower-case hexadecimal text; "" for anything but a regular file read to
// its end. Keeps no state.
class FileHash {
public:
    static std::string md5HashOfFileAtPath(const std::string& path);
    static std::string SHA512HashOfFileAtPath(const std::string& path);
    static std::string hashOfFileAtPath(const std::string& path, const FileHashComputationContext& context);
};

}  // namespace kelvra
