#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Zerade/Shared/FileWrapper.h"

namespace zeradetest {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text);
void put16(Bytes& out, std::uint16_t value);
void put32(Bytes& out, std::uint32_t value);
void put64(Bytes& out, std::uint64_t value);
// One extra-field item: header ID, data size, data.
Bytes extraItem(std::uint16_t headerID, const Bytes& data);
// A Zip64 extended information item holding the given 64-bit values, then the disk number if any.
Bytes zip64Item(const std::vector<std::uint64_t>& values, std::optional<std::uint32_t> disk = std::nullopt);
// Raw deflate of `plain` (no zlib or gzip wrapper) at a zlib level, optionally against a preset
// dictionary (whose matches a decoder without it sees as distances too far back).
Bytes rawDeflate(const Bytes& plain, int level = 9, const Bytes& dictionary = {});
// A whole GZIP member of `plain` made by zlib.
Bytes gzipOf(const Bytes& plain, int level = 6);
std::uint32_t crc32Of(const Bytes& bytes);

// One member as the builder writes it. Sizes and CRC follow from `plain` and `stored` unless overridden.
struct MemberSpec {
    std::string name;
    Bytes plain;
    bool deflate = false;
    std::optional<Bytes> storedData;  // the bytes written as the member's data; default: plain or its deflate
    Bytes rawName;                    // used instead of `name` when not empty
    std::uint16_t flags = 0;
    std::uint16_t method = 0xFFFF;    // default: 0 or 8 from `deflate`
    std::uint16_t localMethod = 0xFFFF;
    std::uint16_t time = 0x6000, date = 0x585D;
    std::optional<std::uint32_t> crc, compressedSize, uncompressedSize;
    std::optional<std::uint32_t> localCompressedSize, localUncompressedSize;
    std::optional<std::uint16_t> diskNumberStart;
    std::optional<std::uint32_t> localHeaderOffset;
    Bytes centralExtra;
    Bytes localExtra;
    Bytes comment;
};

// Writes ZIP archives byte by byte, optionally as the segments of a split set.
struct ZipBuilder {
    std::vector<MemberSpec> members;
    Bytes comment;
    bool zip64 = false;
    Bytes bytesBeforeLocator;  // stray bytes between the Zip64 end record and its locator
    Bytes afterEndRecord;      // bytes behind the end record
    std::optional<std::uint16_t> endDiskNumber, endTotalEntries;
    std::optional<std::uint32_t> endDirectorySize, endDirectoryOffset;
    std::optional<std::uint32_t> locatorDisks;
    std::optional<std::uint64_t> zip64TotalEntries, zip64DirectorySize, zip64DirectoryOffset;
    // Sizes of every segment but the last; empty for a single file.
    std::vector<std::size_t> segmentSizes;

    ZipBuilder& add(MemberSpec member) {
        members.push_back(std::move(member));
        return *this;
    }
    // The segments' bytes, first segment first.
    std::vector<Bytes> buildSegments() const;
    Bytes build() const { return buildSegments().front(); }
    std::vector<zerade::FileWrapperPtr> wrappers() const;
};

std::vector<zerade::FileWrapperPtr> wrappersOf(const std::vector<Bytes>& segments);

}  // namespace zeradetest
