#pragma once

#include <string>

namespace platform::net {

// A fresh random (version 4) identifier in its canonical upper-case form, 36 characters.
std::string makeUUIDString();

}  // namespace platform::net
