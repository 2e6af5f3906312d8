/*
 * Gathers the values a crash report carries and hands them to a MachExceptionTest. `start` hashes
 * the machine identifier, reads the model and kernel release, resolves the running executable
 * through /proc/self/exe and derives the upload tool's path from it. It then creates the catcher
 * and has it watch the calling thread. The static helpers are plain string functions that can be
 * called on their own.
 */
#include "crash/capture/CrashService.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdio>

#include "platform/foundation/MachineIdentifier.h"
#include "platform/system/HostStatistics.h"

namespace crashwell {

std::string CrashService::MD5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 gives 16 bytes, so the result is 32 hex digits.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // `pair` holds two digits plus the terminator snprintf writes.
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string CrashService::getMachine() {
    return MD5(platform::foundation::MachineIdentifier::current());
}

std::string CrashService::model() {
    std::string name = platform::system::HostStatistics::modelName("/");
    if (name.empty()) {
        utsname system{};
        if (::uname(&system) == 0) {
            name = system.machine;
        }
    }
    return name;
}

std::string CrashService::systemVersion(const std::string& release) {
    int numbers[3] = {0, 0, 0};
    // sscanf stops at the first part that does not match and missing numbers stay 0: "6.1" gives
    // "6.1.0" and "" gives "0.0.0".
    std::sscanf(release.c_str(), "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

std::string CrashService::toolPath(const std::string& executable) {
    std::string base = executable;
    // Two trailing components are dropped: "/opt/App/bin/app" becomes "/opt/App", giving
    // "/opt/App/Library/LaunchServices/Crashpost"; a path with no slash leaves an empty base and a
    // path starting at the root.
    for (int i = 0; i < 2; ++i) {
        const size_t slash = base.rfind('/');
        base = slash == std::string::npos ? std::string() : base.substr(0, slash);
    }
    return base + "/Library/LaunchServices/Crashpost";
}

void CrashService::start(const std::string& productName, const std::string& softwareVersion) {
    const std::string userID = getMachine();
    const std::string deviceName = model();
    utsname system{};
    // If uname fails, an empty release is passed, which yields "0.0.0".
    const std::string version = systemVersion(::uname(&system) == 0 ? system.release : "");
    char executable[4096];
    // readlink writes no terminator, so the string is bounded by its returned length; on failure
    // the program path is empty and toolPath returns "/Library/LaunchServices/Crashpost".
    const ssize_t n = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    const std::string program = n > 0 ? std::string(executable, static_cast<size_t>(n)) : std::string();
    excpetionService = std::make_shared<MachExceptionTest>(productName, softwareVersion, userID, deviceName,
                                                           version, toolPath(program));
    excpetionService->catchMACHExceptions();
}

}  // namespace crashwell
