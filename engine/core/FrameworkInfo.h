#pragma once

#include <string>

namespace kelvra {

std::string frameworkVersion();

}  // namespace kelvra
