/*
 * Reads and writes a small binary bookmark layout made of 32-bit little-endian words. The file
 * starts with "book", and its word at offset 12 gives a base; the word stored at the base gives
 * the table of contents' offset from that base, and every record offset is also relative to the
 * base. resolvePath follows the table's path-components entry to an array record whose items point
 * to string records, and joins them with "/". make writes the smallest layout resolvePath accepts:
 * one string record per component, one array, and a one-entry table.
 */
#include "engine/privacy/BookmarkData.h"

#include <cstring>

namespace kelvra {

namespace {

constexpr std::uint32_t kTocMagic = 0xfffffffe;
constexpr std::uint32_t kPathComponentsKey = 0x1004;
constexpr std::uint32_t kStringType = 0x0101;
constexpr std::uint32_t kArrayType = 0x0601;
// make uses this as the base offset. Before the base it writes only the "book" tag, the total size
// at offset 4 and the base at offset 12.
constexpr std::uint32_t kHeaderSize = 48;

// Reads a little-endian word; false past the end.
bool word(const std::vector<std::uint8_t>& data, std::uint64_t at, std::uint32_t& out) {
    // at is 64-bit, so sums of two 32-bit words cannot wrap here. For example, with 16 bytes of
    // data, at 12 reads and at 13 fails.
    if (at + 4 > data.size()) return false;
    out = static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
          static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
    return true;
}

void putWord(std::vector<std::uint8_t>& data, std::uint32_t value) {
    // The low byte goes first, matching word().
    for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putWordAt(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
    // This overwrites bytes already present, so callers must have already grown data to at + 4.
    for (int i = 0; i < 4; ++i) data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<std::string> BookmarkData::resolvePath(const std::vector<std::uint8_t>& data) {
    // Sixteen bytes are the least needed to read the base word at offset 12.
    if (data.size() < 16 || std::memcmp(data.data(), "book", 4) != 0) return std::nullopt;
    std::uint32_t header = 0;
    std::uint32_t tocOffset = 0;
    if (!word(data, 12, header) || !word(data, header, tocOffset)) return std::nullopt;
    // The sum is done in 64 bits: base 48 plus offset 100 puts the table at 148.
    const std::uint64_t toc = std::uint64_t{header} + tocOffset;
    std::uint32_t magic = 0;
    std::uint32_t count = 0;
    // The tag is read at toc+4 and the entry count at toc+16. Entries begin at toc+20, each 12
    // bytes of key, offset and an unread word.
    if (!word(data, toc + 4, magic) || magic != kTocMagic || !word(data, toc + 16, count)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        // For example, with the table at 148, entry 1 starts at 148 + 20 + 12 = 180.
        const std::uint64_t entry = toc + 20 + std::uint64_t{i} * 12;
        std::uint32_t key = 0;
        std::uint32_t offset = 0;
        if (!word(data, entry, key) || !word(data, entry + 4, offset)) return std::nullopt;
        // Other keys are skipped. The first path-components entry decides the result, whether
        // success or failure.
        if (key != kPathComponentsKey) continue;
        const std::uint64_t record = std::uint64_t{header} + offset;
        std::uint32_t length = 0;
        std::uint32_t type = 0;
        // length counts the bytes of item offsets, 4 per item: 12 means three components. A type
        // other than an array fails the whole lookup.
        if (!word(data, record, length) || !word(data, record + 4, type) || type != kArrayType) return std::nullopt;
        std::string path;
        // Fewer than 4 leftover bytes are ignored.
        for (std::uint32_t at = 0; at + 4 <= length; at += 4) {
            std::uint32_t itemOffset = 0;
            if (!word(data, record + 8 + at, itemOffset)) return std::nullopt;
            const std::uint64_t item = std::uint64_t{header} + itemOffset;
            std::uint32_t itemLength = 0;
            std::uint32_t itemType = 0;
            if (!word(data, item, itemLength) || !word(data, item + 4, itemType) || itemType != kStringType ||
                item + 8 + itemLength > data.size()) {
                return std::nullopt;
            }
            // Each component gets a leading slash, so ["Users", "u"] becomes "/Users/u". The
            // result is always absolute.
            path += "/";
            // Bytes are copied as stored, without any check on the text.
            path.append(reinterpret_cast<const char*>(data.data() + item + 8), itemLength);
        }
        // An empty array gives no path rather than an empty one.
        if (path.empty()) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> BookmarkData::make(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // Empty components are dropped: "//a//b/" gives "a" and "b", and "" or "/" gives none, which
    // resolvePath then rejects. The loop ends once start passes the end.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::vector<std::uint8_t> data(kHeaderSize, 0);
    std::memcpy(data.data(), "book", 4);
    putWordAt(data, 12, kHeaderSize);
    // The word at the base is the table's offset; it is reserved here and filled in once the
    // table's position is known.
    const std::size_t tocWordAt = data.size();
    putWord(data, 0);  // offset of the table of contents, set below
    std::vector<std::uint32_t> offsets;
    for (const std::string& component : components) {
        // Offsets are stored relative to the base, as resolvePath adds the base back.
        offsets.push_back(static_cast<std::uint32_t>(data.size() - kHeaderSize));
        putWord(data, static_cast<std::uint32_t>(component.size()));
        putWord(data, kStringType);
        data.insert(data.end(), component.begin(), component.end());
        while (data.size() % 4 != 0) data.push_back(0);
    }
    const auto arrayOffset = static_cast<std::uint32_t>(data.size() - kHeaderSize);
    // The array's length is 4 bytes per component offset.
    putWord(data, static_cast<std::uint32_t>(offsets.size() * 4));
    putWord(data, kArrayType);
    for (std::uint32_t offset : offsets) putWord(data, offset);
    putWordAt(data, tocWordAt, static_cast<std::uint32_t>(data.size() - kHeaderSize));
    // This is the 20-byte table head plus one 12-byte entry, matching the stride resolvePath
    // reads.
    putWord(data, 20 + 12);
    putWord(data, kTocMagic);
    putWord(data, 1);  // identifier
    putWord(data, 0);  // no next table
    putWord(data, 1);  // one entry
    putWord(data, kPathComponentsKey);
    putWord(data, arrayOffset);
    putWord(data, 0);
    // The total size goes at offset 4. resolvePath never reads this word.
    putWordAt(data, 4, static_cast<std::uint32_t>(data.size()));
    return data;
}

}  // namespace kelvra
