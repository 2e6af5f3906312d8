/*
 * Names the ways a GZIP member can fail to parse or verify, as an Error whose code is the case's
 * position in the enumeration. Two errors compare equal when their cases match.
 */
#pragma once

#include <cstddef>
#include <functional>

#include "Zerade/Shared/Error.h"

namespace zerade {

class GzipError : public Error {
public:
    enum Case {
        wrongSignature,
        invalidCompressionMethod,
        invalidOperatingSystem,
        invalidHeaderChecksum,
        invalidFooter,
        invalidDataChecksum,
        invalidUncompressedFileSize,
    };

    explicit GzipError(Case c) noexcept : Error("GzipError", c), case_(c) {}
    Case errorCase() const noexcept { return case_; }
    friend bool operator==(const GzipError& a, const GzipError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace zerade

// Hashes by the code, which equals the case, so errors that compare equal also hash alike.
template <>
struct std::hash<zerade::GzipError> {
    std::size_t operator()(const zerade::GzipError& e) const noexcept { return static_cast<std::size_t>(e.code()); }
};
