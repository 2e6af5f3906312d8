/*
 * Names the general purpose flag bits as constants of an OptionSet over the raw 16-bit value, so a
 * header's flags can be tested against them. Bits without a name stay in the value as read.
 */
#pragma once

#include <cstdint>

#include "Zerade/Shared/OptionSet.h"

namespace zerade {

// The general purpose bit flag of the local and central directory headers; unnamed bits are kept.
class GeneralPurposeBitFlag : public OptionSet<GeneralPurposeBitFlag, std::uint16_t> {
public:
    using OptionSet::OptionSet;

    static const GeneralPurposeBitFlag encryptedFile;
    static const GeneralPurposeBitFlag compressionOption1;
    static const GeneralPurposeBitFlag compressionOption2;
    // dataDescriptor (0x0008) is bit 3. The others follow from their values the same way, from bit
    // 0 for encryptedFile up to bit 13 for maskHeaderValues.
    static const GeneralPurposeBitFlag dataDescriptor;
    static const GeneralPurposeBitFlag enhancedDeflation;
    static const GeneralPurposeBitFlag compressedPatchedData;
    static const GeneralPurposeBitFlag strongEncryption;
    static const GeneralPurposeBitFlag languageEncoding;
    static const GeneralPurposeBitFlag maskHeaderValues;
};

// Inline variables, so every translation unit that includes this header shares one object per
// constant.
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::encryptedFile{0x0001};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::compressionOption1{0x0002};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::compressionOption2{0x0004};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::dataDescriptor{0x0008};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::enhancedDeflation{0x0010};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::compressedPatchedData{0x0020};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::strongEncryption{0x0040};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::languageEncoding{0x0800};
inline const GeneralPurposeBitFlag GeneralPurposeBitFlag::maskHeaderValues{0x2000};

}  // namespace zerade
