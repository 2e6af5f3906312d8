#pragma once

#include <string>

namespace app {

// A fresh random (version 4) identifier in its canonical upper-case form, 36 characters.
std::string makeUUIDString();

}  // namespace app
