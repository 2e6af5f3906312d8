/*
 * Splits an extra-field or extensible-data area into items by peeking each 2-byte header ID. Zip64
 * extended information items are parsed and kept; any other item is skipped over its ID, size and
 * data. Each item counts its 4 header bytes plus its data size towards the area's length.
 */
#include <cstdio>

#include "Zerade/Shared/DebugLog.h"
#include "Zerade/Zip/ZipStructs/ExtensibleDataField.h"
#include "Zerade/Zip/ZipStructs/Zip64ExtendedInformationExtraField.h"
#include "Zerade/Zip/ZipError.h"

namespace zerade {

std::vector<ExtensibleDataFieldPtr> readExtensibleData(SplitData& data, Position& position, std::int64_t length) {
    std::vector<ExtensibleDataFieldPtr> items;
    if (length == 0) return items;
    if (length < 4) throw ZipError(ZipError::invalidExtraField);
    std::int64_t consumed = 0;
    while (consumed < length) {
        // Peeked, not read, because the Zip64 item reader checks the ID itself.
        const auto headerID = data.peekLittleInteger<std::uint16_t>(position);
        std::int64_t itemLength;
        if (headerID == Zip64ExtendedInformationExtraField::headerIdentifier) {
            auto item = std::make_shared<Zip64ExtendedInformationExtraField>(
                Zip64ExtendedInformationExtraField::read(data, position));
            itemLength = item->length() + 4;
            items.push_back(std::move(item));
        } else {
            data.skip(position, 2);
            const auto size = data.readLittleInteger<std::uint16_t>(position);
            data.skip(position, size);
            itemLength = static_cast<std::int64_t>(size) + 4;
            if (debugLogEnabled()) {
                char line[128];
                std::snprintf(line, sizeof line, "Unknown extensible data field with header ID 0x%04x and size of %d bytes",
                              static_cast<unsigned>(headerID), static_cast<int>(size));
                debugLog("ReadZIP", line);
            }
        }
        // Checked only after the item has been read. An area of 10 bytes holding an item of size 8
        // (12 bytes in all) throws with the position already 12 bytes on.
        if (consumed + itemLength > length) throw ZipError(ZipError::invalidExtraField);
        consumed += itemLength;
    }
    return items;
}

}  // namespace zerade
