#pragma once

#include <cstddef>
#include <functional>

#include "Zerade/Shared/Error.h"

namespace zerade {

// What the reader does not support. insufficientMemory was added after the first two; codes stay stable.
class VudurError : public Error {
public:
    enum Case {
        unsupportedCompression,
        unsupportedEncryption,
        // The member's declared size could not be allocated.
        insufficientMemory,
    };

    explicit VudurError(Case c) noexcept : Error("VudurError", c), case_(c) {}
    Case errorCase() const noexcept { return case_; }
    friend bool operator==(const VudurError& a, const VudurError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace zerade

template <>
struct std::hash<zerade::VudurError> {
    std::size_t operator()(const zerade::VudurError& e) const noexcept { return static_cast<std::size_t>(e.code()); }
};
