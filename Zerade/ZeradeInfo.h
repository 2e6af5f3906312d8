#pragma once

#include <string>

namespace zerade {

std::string zeradeVersion();

}  // namespace zerade
