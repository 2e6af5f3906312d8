// zerade-gunzip FILE
// Writes the decoded GZIP member to standard output, feeding the decoder 128 KiB at a time and
// decoding into one output buffer kept across pieces, so memory does not grow with the stream.
// On an error prints the error kind and code and exits 2.
#include <cstdio>
#include <vector>

#include "Zerade/Gzip/GzipStream.h"
#include "Zerade/Shared/Error.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zerade-gunzip FILE\n");
        return 64;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> piece(128 << 10);
    // Address space for the output of a piece, kept across pieces: only the pages a piece's output
    // fills are ever touched, and the buffer does not regrow (and copy itself) for the usual piece.
    zerade::Bytes out;
    out.reserve(32 * piece.size());
    try {
        zerade::GzipStream stream;
        for (;;) {
            const std::size_t n = std::fread(piece.data(), 1, piece.size(), in);
            if (std::ferror(in)) {
                std::perror(argv[1]);
                return 1;
            }
            const bool last = n < piece.size() && std::feof(in);
            out.clear();
            stream.process(piece.data(), n, last, out);
            if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
            if (last) break;
        }
    } catch (const zerade::Error& error) {
        std::fprintf(stderr, "%s %d\n", error.kind(), error.code());
        return 2;
    }
    std::fclose(in);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
