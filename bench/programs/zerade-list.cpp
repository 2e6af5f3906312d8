// zerade-list ARCHIVE [SEGMENT...]
// Opens a ZIP archive (or a split set: every segment given, or found next to ARCHIVE as .z01, .z02, ...),
// extracts every member to memory and prints "name<TAB>uncompressed size<TAB>CRC-32 of the extracted
// bytes" in central directory order. On an error prints the error kind and code and exits 2.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Zerade/Shared/CRC.h"
#include "Zerade/Shared/Error.h"
#include "Zerade/Zip/ZipFile.h"

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> segmentsOf(const std::string& archive) {
    const auto dot = archive.rfind('.');
    if (dot == std::string::npos || archive.substr(dot) != ".zip") return {archive};
    const std::string base = archive.substr(0, dot);
    std::vector<std::string> segments;
    for (int n = 1;; ++n) {
        char extension[16];
        std::snprintf(extension, sizeof extension, ".z%02d", n);
        if (!exists(base + extension)) break;
        segments.push_back(base + extension);
    }
    segments.push_back(archive);
    return segments;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zerade-list ARCHIVE [SEGMENT...]\n");
        return 64;
    }
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.size() == 1) paths = segmentsOf(paths[0]);
    try {
        auto zip = paths.size() == 1 ? zerade::ZipFile::open(paths[0]) : zerade::ZipFile::openSegments(paths);
        zerade::Bytes bytes;
        for (const auto& name : zip->filenamesInDirectoryOrder()) {
            zip->read(name, bytes);
            zerade::CRC<std::uint32_t> crc32;
            crc32.add(bytes.data(), bytes.size());
            const auto crc = static_cast<unsigned long>(crc32.value());
            std::printf("%s\t%zu\t%08lx\n", name.c_str(), bytes.size(), crc);
        }
    } catch (const zerade::Error& error) {
        std::fprintf(stderr, "%s %d\n", error.kind(), error.code());
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
