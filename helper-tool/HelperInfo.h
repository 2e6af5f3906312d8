#pragma once

#include <string>

namespace helper {

std::string helperVersion();

}  // namespace helper
