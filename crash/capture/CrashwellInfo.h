/*
 * Declares crashwellVersion, which returns the build's version string.
 */
#pragma once

#include <string>

namespace crashwell {

std::string crashwellVersion();

}  // namespace crashwell
