#pragma once

#include <cstdint>

#include "Zerade/Shared/OptionSet.h"

namespace zerade {

// The internal file attributes of a central directory header; kept for callers, used by nothing here.
class InternalFileAttribute : public OptionSet<InternalFileAttribute, std::uint16_t> {
public:
    using OptionSet::OptionSet;

    static const InternalFileAttribute apparentlyASCIIOrTextFile;
    static const InternalFileAttribute controlFieldRecordsPrecedeLogicalRecords;
};

inline const InternalFileAttribute InternalFileAttribute::apparentlyASCIIOrTextFile{0x0001};
inline const InternalFileAttribute InternalFileAttribute::controlFieldRecordsPrecedeLogicalRecords{0x0002};

}  // namespace zerade
