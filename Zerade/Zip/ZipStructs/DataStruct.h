#pragma once

#include <concepts>
#include <utility>

#include "Zerade/Shared/FileError.h"
#include "Zerade/Zip/SplitData.h"
#include "Zerade/Zip/ZipError.h"

namespace zerade {

// A record read from the archive at a position passed by reference; afterwards the position stands
// right after the record.
template <typename T>
concept DataStruct = requires(SplitData& data, Position& position) {
    { T::read(data, position) } -> std::same_as<T>;
};

// The by-value form: reads at a copy of the position and leaves the caller's as it was.
template <DataStruct T>
T readAt(SplitData& data, Position position) {
    return T::read(data, position);
}

// Reads a record's signature, throwing unexpectedSignature when it is not `expected`.
inline void readSignature(SplitData& data, Position& position, std::uint32_t expected) {
    if (data.readLittleInteger<std::uint32_t>(position) != expected) throw ZipError(ZipError::unexpectedSignature);
}

// Every record reader reports running out of archive data as an incomplete record; other errors,
// its own included, pass unchanged.
template <typename Body>
decltype(auto) withRecordConversion(Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::endOfFileReached) throw ZipError(ZipError::incomplete);
        throw;
    }
}

}  // namespace zerade
