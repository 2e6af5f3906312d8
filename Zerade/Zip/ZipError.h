#pragma once

#include <cstdint>

#include "Zerade/Shared/Error.h"

namespace zerade {

// Failures of the ZIP structures. Values are told apart by case (and by the method number of
// unknownCompressionMethod); there is deliberately no equality operator.
class ZipError : public Error {
public:
    enum Case {
        unknownCompressionMethod,
        endOfCentralDirectoryRecordMissing,
        incomplete,
        unexpectedBytes,
        invalidCentralDirectoryOffset,
        invalidCentralDirectoryLength,
        invalidNumberOfCentralDirectoryEntries,
        conflictingValues,
        unexpectedSignature,
        duplicateFileName,
        invalidExtraField,
        missingZip64ExtendedInformation,
        // Integrity checks of extracted data, appended so the codes above stay stable.
        checksumMismatch,
        sizeMismatch,
        corruptedData,
    };

    explicit ZipError(Case c) noexcept : Error("ZipError", c), case_(c) {}
    static ZipError unknownMethod(std::uint16_t method) noexcept {
        ZipError e(unknownCompressionMethod);
        e.method_ = method;
        return e;
    }

    Case errorCase() const noexcept { return case_; }
    // The method number of unknownCompressionMethod; 0 for every other case.
    std::uint16_t method() const noexcept { return method_; }

private:
    Case case_;
    std::uint16_t method_ = 0;
};

}  // namespace zerade
