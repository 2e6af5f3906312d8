#pragma once

#include "Zerade/Shared/Error.h"

namespace zerade {

// A failure of the operating system while making a file handle (missing or unreadable path);
// the code is the errno value, passed on unchanged.
class PlatformError : public Error {
public:
    explicit PlatformError(int errnoValue) noexcept : Error("PlatformError", errnoValue) {}
};

}  // namespace zerade
