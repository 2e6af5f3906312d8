/*
 * Parses a GZIP member header as a resumable state machine. read hands each chunk to the shared
 * BufferedReader, whose body runs runSteps from checkpoint_. Each step reads one field and only
 * then advances checkpoint_, so a BufferedReaderError on short input leaves that step to be
 * repeated on the next chunk, with its partial bytes saved in the reader. A CRC-32 over every
 * consumed byte runs from construction until the header checksum step takes its low 16 bits.
 */
#include "Zerade/Gzip/GzipHeader.h"

#include "Zerade/Gzip/GzipError.h"
#include "Zerade/Shared/Text.h"

namespace zerade {

GzipHeader::GzipHeader() : bufferedReader_(std::make_shared<BufferedReader>(true)) {
    // Every header byte read from here on feeds this CRC, which step 10 compares with the stored
    // header checksum.
    bufferedReader_->setChecksum(CRC<std::uint32_t>());
}

std::int64_t GzipHeader::read(const std::uint8_t* bytes, std::int64_t count) {
    const int checkpointAtStart = checkpoint_;
    try {
        return bufferedReader_->read(bytes, count, [this](UnsafeReadingBuffer& buffer) {
            try {
                runSteps(buffer);
            } catch (const BufferedReaderError&) {
                // Short input: all of it is kept; the next call resumes at checkpoint_.
            }
        });
    } catch (const GzipError&) {
        checkpoint_ = checkpointAtStart;
        throw;
    }
}

void GzipHeader::runSteps(UnsafeReadingBuffer& buffer) {
    for (;;) {
        switch (checkpoint_) {
            case 0:
                // The reader is little-endian, so the stored bytes 1F 8B read as 0x8B1F.
                if (buffer.readInteger<std::uint16_t>() != signature) throw GzipError(GzipError::wrongSignature);
                break;
            case 1:
                compressionMethod = gzipCompressionMethodFromRawValue(buffer.readInteger<std::uint8_t>());
                if (!compressionMethod) throw GzipError(GzipError::invalidCompressionMethod);
                break;
            case 2:
                flags = GzipFlag(buffer.readInteger<std::uint8_t>());
                break;
            case 3:
                // Seconds since the epoch as an unsigned 32-bit count; a stored zero gives the
                // epoch itself.
                lastModificationTime = std::chrono::system_clock::time_point(
                    std::chrono::seconds(buffer.readInteger<std::uint32_t>()));
                break;
            case 4:
                compressionFlags = buffer.readInteger<std::uint8_t>();
                break;
            case 5:
                operatingSystem = gzipOperatingSystemFromRawValue(buffer.readInteger<std::uint8_t>());
                if (!operatingSystem) throw GzipError(GzipError::invalidOperatingSystem);
                break;
            case 6:
                // value_or covers flags never read. When the flag is off, extraFieldsLength stays
                // empty and step 7 reads nothing.
                if (flags.value_or(GzipFlag()).contains(GzipFlag::containsExtraFields)) extraFieldsLength = buffer.readInteger<std::uint16_t>();
                break;
            case 7:
                if (extraFieldsLength) extraFields = buffer.read(*extraFieldsLength);
                break;
            case 8:
                // readUntil consumes the terminating zero. A name split across chunks is rebuilt
                // from the saved bytes on the next call.
                if (flags.value_or(GzipFlag()).contains(GzipFlag::containsFilename)) originalFileName = decodeLatin1(buffer.readUntil(0));
                break;
            case 9:
                // The comment is consumed, so the CRC covers it, but it is not kept.
                if (flags.value_or(GzipFlag()).contains(GzipFlag::containsComment)) buffer.readUntil(0);
                break;
            case 10:
                if (flags.value_or(GzipFlag()).contains(GzipFlag::containsHeaderChecksum)) {
                    auto& checksum = bufferedReader_->checksum();
                    // The expected value is taken only once. On a resumed step the CRC is already
                    // gone, and the checksum field's own bytes must not be counted.
                    if (!expectedHeaderChecksum_) {
                        expectedHeaderChecksum_ = checksum ? checksum->crc16() : std::uint16_t{0};
                        // With the CRC removed, the checksum field and any later read are no
                        // longer added to it.
                        checksum.reset();
                    }
                    headerChecksum = buffer.readInteger<std::uint16_t>();
                    if (*headerChecksum != *expectedHeaderChecksum_) {
                        isHederChecksumValid_ = false;
                        throw GzipError(GzipError::invalidHeaderChecksum);
                    }
                }
                break;
            default:
                // Reached after steps 0 through 10 have passed. checkpoint_ stays at 11, so later
                // calls return at once and use none of their bytes.
                isComplete_ = true;
                return;
        }
        ++checkpoint_;
    }
}

}  // namespace zerade
