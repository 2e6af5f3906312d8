#pragma once

#include <string>

namespace platform::foundation {

// A stable text that identifies this machine to the suite's own services without revealing the
// system's machine id: HMAC-SHA256 of the id, keyed with the application's identifier, in
// upper-case hexadecimal (64 characters).
class MachineIdentifier {
public:
    // The id comes from /etc/machine-id, else /var/lib/dbus/machine-id. Where neither exists, a
    // random id is made once and kept in <state folder>/<key>/machine-id, so the text stays
    // stable for this account. The key is the main bundle's "Host Bundle Identifier" (shared by
    // both applications), else its identifier, else the built-in one.
    static std::string current();
    // The derivation itself; the id is taken without surrounding white space.
    static std::string derive(const std::string& machineId, const std::string& key);
    // current() with other sources, for tests: the first readable, non-empty file is used.
    static std::string fromFiles(const std::string& primary, const std::string& secondary,
                                 const std::string& fallbackStore, const std::string& key);
};

}  // namespace platform::foundation
