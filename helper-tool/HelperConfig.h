#pragma once

#include <optional>
#include <string>

#include "helper-tool/HelperServer.h"

namespace helper {

// The root-owned configuration the install script writes, one "Key=Value" a line:
//   AllowedUser=<account name or number>     (exactly one)
//   AllowedExecutable=<absolute path>         (any number; none admits every program of the user)
// A file that root does not own, that others may write, or that is a link is refused, since
// it decides who may command the helper.
class HelperConfig {
public:
    static constexpr const char* kDefaultPath = "/etc/com.kelvra.KelvraZadirorHelper.conf";

    static std::optional<PeerPolicy> read(const std::string& path, std::string& error);
    static std::optional<PeerPolicy> parse(const std::string& text, std::string& error);
};

}  // namespace helper
