#pragma once

#include <string>

namespace crashwell {

// Text the upload tool prints for --version.
std::string crashpostVersion();

}  // namespace crashwell
