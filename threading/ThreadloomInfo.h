/*
 * Declares the call that returns the threadloom version as a string.
 */
#pragma once

#include <string>

namespace threadloom {

std::string threadloomVersion();

}  // namespace threadloom
