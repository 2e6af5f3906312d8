/*
 * Builds ZIP archives byte by byte for the tests, with zlib supplying raw deflate, gzip and CRC-32
 * values. Every multi-byte field goes through put16, put32 and put64, which write little-endian.
 * buildSegments first writes the whole archive into one flat buffer: local headers with data, then
 * the central directory, an optional Zip64 end record and locator, and the end record. Disk
 * numbers and offsets inside the records come from mapping flat positions onto segmentSizes. The
 * flat buffer is then cut into those segments, with the last one taking the rest. Each override
 * set in MemberSpec or ZipBuilder replaces the value that would otherwise be derived.
 */
#include "tests/zerade/ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace zeradetest {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes the low byte first, as ZIP fields are little-endian; put32 and put64 build on this in the
// same order.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

void put64(Bytes& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

Bytes extraItem(std::uint16_t headerID, const Bytes& data) {
    Bytes out;
    put16(out, headerID);
    put16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Header ID 0x0001 is the Zip64 extended information item. The values go in the caller's order, 8
// bytes each, then the 4-byte disk number.
Bytes zip64Item(const std::vector<std::uint64_t>& values, std::optional<std::uint32_t> disk) {
    Bytes data;
    for (auto v : values) put64(data, v);
    if (disk) put32(data, *disk);
    return extraItem(0x0001, data);
}

Bytes rawDeflate(const Bytes& plain, int level, const Bytes& dictionary) {
    z_stream zs{};
    // Negative window bits select raw deflate, with no zlib header or trailer.
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    if (!dictionary.empty() &&
        deflateSetDictionary(&zs, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
        throw std::runtime_error("deflate dictionary");
    }
    // The buffer is sized by deflateBound so a single Z_FINISH call can finish the whole stream.
    // Anything but Z_STREAM_END is treated as failure, and the buffer is then trimmed to
    // total_out.
    Bytes out(deflateBound(&zs, plain.size()));
    zs.next_in = const_cast<Bytef*>(plain.data());
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

Bytes gzipOf(const Bytes& plain, int level) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    if (deflateInit2(&zs, level, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("gzip");
    Bytes out(deflateBound(&zs, plain.size()) + 64);
    zs.next_in = const_cast<Bytef*>(plain.data());
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("gzip");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::uint32_t crc32Of(const Bytes& bytes) {
    // A starting value of 0 gives the CRC-32 of these bytes alone, the value ZIP headers hold.
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

namespace {

// Where a flat position lands: the segment index and the offset inside that segment.
struct Place {
    std::uint32_t disk;
    std::uint64_t offset;
};

}  // namespace

std::vector<Bytes> ZipBuilder::buildSegments() const {
    // Lay the archive out flat, then say where each flat position falls among the segments.
    Bytes flat;
    std::vector<std::size_t> localStarts;
    // Subtracts segment sizes until the offset fits. With sizes {100, 50}, flat 120 is disk 1
    // offset 20, and flat 150 is disk 2 offset 0. Positions past every listed size land on the
    // last segment.
    auto place = [&](std::size_t flatOffset) {
        std::uint32_t disk = 0;
        for (std::size_t size : segmentSizes) {
            if (flatOffset < size) break;
            flatOffset -= size;
            ++disk;
        }
        return Place{disk, flatOffset};
    };
    struct Resolved {
        Bytes name, data;
        std::uint16_t method, localMethod;
        std::uint32_t crc, compressed, uncompressed;
    };
    // Holds each member's values after defaults are applied, so the central directory repeats what
    // the local headers wrote.
    std::vector<Resolved> resolved;
    for (const auto& m : members) {
        Resolved r;
        r.name = m.rawName.empty() ? bytesOf(m.name) : m.rawName;
        r.data = m.storedData ? *m.storedData : (m.deflate ? rawDeflate(m.plain) : m.plain);
        // 0xFFFF marks an unset method. Then deflate chooses 8 or stored 0, and the local method
        // follows the central one.
        r.method = m.method != 0xFFFF ? m.method : (m.deflate ? 8 : 0);
        r.localMethod = m.localMethod != 0xFFFF ? m.localMethod : r.method;
        // The CRC and uncompressed size come from `plain` even when storedData replaces the
        // written bytes.
        r.crc = m.crc.value_or(crc32Of(m.plain));
        r.compressed = m.compressedSize.value_or(static_cast<std::uint32_t>(r.data.size()));
        r.uncompressed = m.uncompressedSize.value_or(static_cast<std::uint32_t>(m.plain.size()));
        resolved.push_back(r);

        // The flat start of each local header, mapped to a disk and offset when the central
        // directory points back at it.
        localStarts.push_back(flat.size());
        // The local header holds version needed 20, flags, method, time, date, CRC, sizes, and
        // name and extra lengths. The local size overrides let the two headers disagree.
        put32(flat, 0x04034B50);
        put16(flat, 20);
        put16(flat, m.flags);
        put16(flat, r.localMethod);
        put16(flat, m.time);
        put16(flat, m.date);
        put32(flat, r.crc);
        put32(flat, m.localCompressedSize.value_or(r.compressed));
        put32(flat, m.localUncompressedSize.value_or(r.uncompressed));
        put16(flat, static_cast<std::uint16_t>(r.name.size()));
        put16(flat, static_cast<std::uint16_t>(m.localExtra.size()));
        flat.insert(flat.end(), r.name.begin(), r.name.end());
        flat.insert(flat.end(), m.localExtra.begin(), m.localExtra.end());
        flat.insert(flat.end(), r.data.begin(), r.data.end());
    }
    const std::size_t directoryStart = flat.size();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& m = members[i];
        const auto& r = resolved[i];
        const Place local = place(localStarts[i]);
        put32(flat, 0x02014B50);
        put16(flat, 0x031E);
        put16(flat, 20);
        put16(flat, m.flags);
        put16(flat, r.method);
        put16(flat, m.time);
        put16(flat, m.date);
        put32(flat, r.crc);
        put32(flat, r.compressed);
        put32(flat, r.uncompressed);
        put16(flat, static_cast<std::uint16_t>(r.name.size()));
        put16(flat, static_cast<std::uint16_t>(m.centralExtra.size()));
        put16(flat, static_cast<std::uint16_t>(m.comment.size()));
        // The disk number and offset of the local header come from its flat position, so they stay
        // right across segment borders.
        put16(flat, m.diskNumberStart.value_or(static_cast<std::uint16_t>(local.disk)));
        // Internal attributes 0, then external attributes 0.
        put16(flat, 0);
        put32(flat, 0);
        put32(flat, m.localHeaderOffset.value_or(static_cast<std::uint32_t>(local.offset)));
        flat.insert(flat.end(), r.name.begin(), r.name.end());
        flat.insert(flat.end(), m.centralExtra.begin(), m.centralExtra.end());
        flat.insert(flat.end(), m.comment.begin(), m.comment.end());
    }
    const std::size_t directorySize = flat.size() - directoryStart;
    const Place directory = place(directoryStart);
    // The count of listed segment sizes, which is also the index of the last segment, the one
    // holding the end records.
    const auto lastDisk = static_cast<std::uint32_t>(segmentSizes.size());
    if (zip64) {
        // The locator needs the record's own place, taken before the record's bytes are written.
        const Place record = place(flat.size());
        put32(flat, 0x06064B50);
        // A record length of 44 counts the fixed fields after the signature and the length field.
        put64(flat, 44);
        put16(flat, 0x031E);
        put16(flat, 45);
        put32(flat, lastDisk);
        put32(flat, directory.disk);
        put64(flat, members.size());
        put64(flat, zip64TotalEntries.value_or(members.size()));
        put64(flat, zip64DirectorySize.value_or(directorySize));
        put64(flat, zip64DirectoryOffset.value_or(directory.offset));
        // The stray bytes go after the record but are not counted in its length, and the locator
        // still points at the record start.
        flat.insert(flat.end(), bytesBeforeLocator.begin(), bytesBeforeLocator.end());
        put32(flat, 0x07064B50);
        put32(flat, record.disk);
        put64(flat, record.offset);
        // Total disks defaults to the number of segments.
        put32(flat, locatorDisks.value_or(lastDisk + 1));
    }
    put32(flat, 0x06054B50);
    put16(flat, endDiskNumber.value_or(static_cast<std::uint16_t>(lastDisk)));
    put16(flat, static_cast<std::uint16_t>(directory.disk));
    put16(flat, static_cast<std::uint16_t>(members.size()));
    put16(flat, endTotalEntries.value_or(static_cast<std::uint16_t>(members.size())));
    put32(flat, endDirectorySize.value_or(static_cast<std::uint32_t>(directorySize)));
    // With zip64 the offset is 0xFFFFFFFF, so readers must take it from the Zip64 record.
    put32(flat, endDirectoryOffset.value_or(zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directory.offset)));
    put16(flat, static_cast<std::uint16_t>(comment.size()));
    flat.insert(flat.end(), comment.begin(), comment.end());
    flat.insert(flat.end(), afterEndRecord.begin(), afterEndRecord.end());

    // Cuts the flat bytes into the listed sizes, and the last segment gets everything after them.
    // An empty segmentSizes therefore yields one segment with the whole archive.
    std::vector<Bytes> segments;
    std::size_t at = 0;
    for (std::size_t size : segmentSizes) {
        segments.emplace_back(flat.begin() + static_cast<long>(at), flat.begin() + static_cast<long>(at + size));
        at += size;
    }
    segments.emplace_back(flat.begin() + static_cast<long>(at), flat.end());
    return segments;
}

// One in-memory FileWrapper per segment, in order.
std::vector<zerade::FileWrapperPtr> wrappersOf(const std::vector<Bytes>& segments) {
    std::vector<zerade::FileWrapperPtr> wrappers;
    for (const auto& s : segments) wrappers.push_back(zerade::FileWrapper::fromBytes(s));
    return wrappers;
}

std::vector<zerade::FileWrapperPtr> ZipBuilder::wrappers() const { return wrappersOf(buildSegments()); }

}  // namespace zeradetest
