/*
 * Errors of reading input files and multi-segment file sets, one case per failure. Equality and
 * the std::hash specialization go by the case alone, so errors with the same case count as equal.
 */
#pragma once

#include <cstddef>
#include <functional>

#include "Zerade/Shared/Error.h"

namespace zerade {

class FileError : public Error {
public:
    enum Case {
        readFailed,
        segmentMissing,
        tooManySegments,
        invalidSegmentFileExtension,
        doesNotExist,
        endOfFileReached,
    };

    explicit FileError(Case c) noexcept : Error("FileError", c), case_(c) {}
    Case errorCase() const noexcept { return case_; }
    friend bool operator==(const FileError& a, const FileError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace zerade

template <>
struct std::hash<zerade::FileError> {
    std::size_t operator()(const zerade::FileError& e) const noexcept { return static_cast<std::size_t>(e.code()); }
};
