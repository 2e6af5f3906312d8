#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Zerade/Shared/CRC.h"
#include "Zerade/Shared/SwappableInteger.h"

namespace zerade {

// A raw deflate decoder (RFC 1951: no zlib or gzip wrapper) fed its input in any number of pieces.
// ISA-L decodes where the build found it, several times faster than zlib on x86-64; zlib stands in
// otherwise. Both give the same bytes and reject the same streams, so callers never see which one ran.
class Inflater {
public:
    enum class Backend { zlib, isal };

    enum class Outcome {
        needsInput,   // every input byte is taken and the stream goes on
        ended,        // the end of the deflate data was decoded; input behind it is left alone
        overLimit,    // the stream holds more than `limit` bytes of output
        corrupt,      // the decoder rejected the data
        outOfMemory,  // the decoder could not get its working memory
    };

    // Output is made in passes of at most this many bytes, each checksummed while it is still in cache.
    static constexpr std::size_t passSize = std::size_t{256} << 10;
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();

    // ISA-L when this build has it.
    static Backend defaultBackend() noexcept;
    // The backends this build can make, the default first.
    static std::vector<Backend> availableBackends();

    // Throws CompressionError.initFailed, also for a backend this build lacks.
    explicit Inflater(Backend backend = defaultBackend());
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    Backend backend() const noexcept { return backend_; }

    // Decodes `count` bytes that follow the input of earlier calls and appends their output to `output`,
    // adding it to `checksum` too. `output` never grows past `limit` bytes. After needsInput the next call
    // brings the following input; every other outcome is final. On a failure `output` and `checksum`
    // keep what was decoded before it.
    Outcome append(const std::uint8_t* input, std::size_t count, Bytes& output, CRC<std::uint32_t>& checksum,
                   std::size_t limit = noLimit);

    // The backend's own decoder state; defined with the backends.
    class Engine;

private:
    Backend backend_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace zerade
