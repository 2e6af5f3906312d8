/*
 * Derives a per-machine identifier with HMAC-SHA256 over a machine id, keyed with the
 * application's identifier, and prints the digest as upper-case hex. current() supplies the two
 * system id files and a per-account fallback file. fromFiles reads them in order; when all are
 * empty or unreadable, it makes and stores a random id before deriving.
 */
#include "platform/foundation/MachineIdentifier.h"

#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdio>
#include <filesystem>

#include "KelvraVersion.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"

namespace platform::foundation {

namespace {

// Only space, tab, CR and LF are stripped. An all-blank text gives an empty string, which callers
// treat as having no id.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string readId(const std::string& path) {
    std::string contents;
    // An empty path, an unreadable file and blank contents all give an empty string, so the caller
    // moves on to the next source.
    if (path.empty() || !readWholeFile(path, contents)) return {};
    return trimmed(contents);
}

// Each byte becomes two digits, high nibble first: 0x3A gives "3A".
std::string hex(const unsigned char* bytes, std::size_t count) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

// A non-empty Host Bundle Identifier wins, so bundles that share it derive the same text. An empty
// value is ignored.
std::string applicationKey() {
    const Bundle bundle = Bundle::main();
    if (auto host = bundle.infoString("Host Bundle Identifier"); host && !host->empty()) return *host;
    std::string identifier = bundle.bundleIdentifier();
    return identifier.empty() ? std::string(KELVRA_BUNDLE_ID) : identifier;
}

}  // namespace

std::string MachineIdentifier::derive(const std::string& machineId, const std::string& key) {
    const std::string id = trimmed(machineId);
    unsigned char digest[EVP_MAX_MD_SIZE];
    // HMAC sets length to the digest size, 32 bytes for SHA-256, which gives 64 hex characters.
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(id.data()),
         id.size(), digest, &length);
    return hex(digest, length);
}

std::string MachineIdentifier::fromFiles(const std::string& primary, const std::string& secondary,
                                         const std::string& fallbackStore, const std::string& key) {
    std::string id = readId(primary);
    if (id.empty()) id = readId(secondary);
    if (id.empty()) id = readId(fallbackStore);
    if (id.empty()) {
        unsigned char random[16];
        // When random bytes cannot be had, a fixed text is derived with the same key and nothing
        // is stored, so a later run may still make and keep a random id.
        if (RAND_bytes(random, sizeof random) != 1) return derive("unknown-machine", key);
        // 16 random bytes give a 32-digit id. It is written with a trailing newline, which readId
        // trims on the next read.
        id = hex(random, sizeof random);
        std::error_code error;
        // The error_code overload reports failure into `error` instead of throwing.
        std::filesystem::create_directories(std::filesystem::path(fallbackStore).parent_path(), error);
        // An id that cannot be kept still serves this run; the next run makes another.
        writeFileAtomically(fallbackStore, id + "\n");
    }
    return derive(id, key);
}

std::string MachineIdentifier::current() {
    const std::string key = applicationKey();
    return fromFiles("/etc/machine-id", "/var/lib/dbus/machine-id",
                     KnownLocations::state() + "/" + key + "/machine-id", key);
}

}  // namespace platform::foundation
