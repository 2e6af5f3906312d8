/*
 * Formats the message text once at construction, truncated to fit 64 bytes, and builds the
 * qualified domain on each call.
 */
#include "Zerade/Shared/Error.h"

#include <cstdio>

namespace zerade {

Error::Error(const char* kind, int code) noexcept : kind_(kind), code_(code) {
    std::snprintf(what_, sizeof what_, "Zerade.%s error %d", kind, code);
}

std::string Error::domain() const { return std::string("Zerade.") + kind_; }

}  // namespace zerade
