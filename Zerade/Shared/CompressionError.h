/*
 * Error raised when the deflate decoder fails, either because it could not start or because it
 * failed while processing. Equality and hashing go by the case alone.
 */
#pragma once

#include <cstddef>
#include <functional>

#include "Zerade/Shared/Error.h"

namespace zerade {

// Failures of the deflate decoder itself.
class CompressionError : public Error {
public:
    enum Case {
        initFailed,
        processingError,
    };

    explicit CompressionError(Case c) noexcept : Error("CompressionError", c), case_(c) {}
    Case errorCase() const noexcept { return case_; }
    friend bool operator==(const CompressionError& a, const CompressionError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace zerade

template <>
struct std::hash<zerade::CompressionError> {
    std::size_t operator()(const zerade::CompressionError& e) const noexcept {
        return static_cast<std::size_t>(e.code());
    }
};
