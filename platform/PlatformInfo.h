#pragma once

#include <string>

namespace platform {

// Version of the platform layer this process loaded; every library of the bundle reports the same.
std::string platformVersion();

}  // namespace platform
