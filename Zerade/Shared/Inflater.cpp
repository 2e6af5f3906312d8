#include "Zerade/Shared/Inflater.h"

#include <zlib.h>

#include <algorithm>

#include "Zerade/Shared/CompressionError.h"

#if KELVRA_ZERADE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace zerade {

namespace {

enum class State { running, ended, corrupt, outOfMemory };

struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    State state = State::running;
};

// Both libraries count in 32 bits; a bigger piece is handed over in several steps.
std::uint32_t clamped(std::size_t count) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

class Inflater::Engine {
public:
    virtual ~Engine() = default;
    // One decoder call: takes input and fills output until either runs out or the stream ends or fails.
    virtual Step run(const std::uint8_t* input, std::size_t count, std::uint8_t* output, std::size_t room) = 0;
};

namespace {

class ZlibEngine final : public Inflater::Engine {
public:
    ZlibEngine() {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw CompressionError(CompressionError::initFailed);
    }
    ~ZlibEngine() override { inflateEnd(&stream_); }

    Step run(const std::uint8_t* input, std::size_t count, std::uint8_t* output, std::size_t room) override {
        stream_.next_in = const_cast<Bytef*>(input);
        stream_.avail_in = clamped(count);
        stream_.next_out = output;
        stream_.avail_out = clamped(room);
        const uInt inputGiven = stream_.avail_in;
        const uInt roomGiven = stream_.avail_out;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        Step step{inputGiven - stream_.avail_in, roomGiven - stream_.avail_out, State::running};
        switch (status) {
            case Z_OK:
            case Z_BUF_ERROR:  // no progress possible now; the caller tells a stall from a pause
                break;
            case Z_STREAM_END:
                step.state = State::ended;
                break;
            case Z_MEM_ERROR:
                step.state = State::outOfMemory;
                break;
            default:
                step.state = State::corrupt;
        }
        return step;
    }

private:
    z_stream stream_{};
};

#if KELVRA_ZERADE_ISAL
class IsalEngine final : public Inflater::Engine {
public:
    // The state is some 85 KiB; isal_inflate_init sets every field decoding reads before it writes it,
    // so the block is not cleared first.
    IsalEngine() : state_(new inflate_state) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE;
        state_->hist_bits = 0;  // the full 32 KiB window of RFC 1951
    }

    Step run(const std::uint8_t* input, std::size_t count, std::uint8_t* output, std::size_t room) override {
        inflate_state& s = *state_;
        s.next_in = const_cast<std::uint8_t*>(input);
        s.avail_in = clamped(count);
        s.next_out = output;
        s.avail_out = clamped(room);
        const std::uint32_t inputGiven = s.avail_in;
        const std::uint32_t roomGiven = s.avail_out;
        const int status = isal_inflate(&s);
        Step step{inputGiven - s.avail_in, roomGiven - s.avail_out, State::running};
        if (status < 0) {
            step.state = State::corrupt;
        } else if (s.block_state == ISAL_BLOCK_FINISH) {
            step.state = State::ended;
        }
        return step;
    }

private:
    std::unique_ptr<inflate_state> state_;
};
#endif

}  // namespace

Inflater::Backend Inflater::defaultBackend() noexcept {
#if KELVRA_ZERADE_ISAL
    return Backend::isal;
#else
    return Backend::zlib;
#endif
}

std::vector<Inflater::Backend> Inflater::availableBackends() {
#if KELVRA_ZERADE_ISAL
    return {Backend::isal, Backend::zlib};
#else
    return {Backend::zlib};
#endif
}

Inflater::Inflater(Backend backend) : backend_(backend) {
    switch (backend) {
        case Backend::zlib:
            engine_ = std::make_unique<ZlibEngine>();
            break;
        case Backend::isal:
#if KELVRA_ZERADE_ISAL
            engine_ = std::make_unique<IsalEngine>();
            break;
#endif
        default:
            throw CompressionError(CompressionError::initFailed);
    }
}

Inflater::~Inflater() = default;

Inflater::Outcome Inflater::append(const std::uint8_t* input, std::size_t count, Bytes& output,
                                   CRC<std::uint32_t>& checksum, std::size_t limit) {
    // The first pass gets room in proportion to the input, so a small piece does not cost a large
    // area; each pass that fills its room doubles it, up to passSize.
    std::size_t pass = std::clamp<std::size_t>(count > passSize / 4 ? passSize : count * 4, 512, passSize);
    for (;;) {
        const std::size_t size = output.size();
        // At the limit one byte of room tells a stream that has only its end left from one that goes on.
        std::uint8_t probe;
        std::uint8_t* area = &probe;
        std::size_t room = 1;
        if (size < limit) {
            room = std::min(pass, limit - size);
            // Output lands straight in the caller's buffer: no area of our own and no copy out of it.
            output.resize(size + room);
            area = output.data() + size;
        }
        const Step step = engine_->run(input, count, area, room);
        input += step.consumed;
        count -= step.consumed;
        if (area == &probe) {
            if (step.produced > 0) return Outcome::overLimit;
        } else {
            output.resize(size + step.produced);
            checksum.add(area, step.produced);
        }
        switch (step.state) {
            case State::ended:
                return Outcome::ended;
            case State::corrupt:
                return Outcome::corrupt;
            case State::outOfMemory:
                return Outcome::outOfMemory;
            case State::running:
                break;
        }
        // Room left over means the decoder has written all it holds; a filled area may have more behind it.
        if (count == 0 && step.produced < room) return Outcome::needsInput;
        if (step.produced == room) pass = std::min(pass * 2, passSize);
        if (step.consumed == 0 && step.produced == 0) {
            // A decoder that neither takes input nor writes has stopped for good.
            return count == 0 ? Outcome::needsInput : Outcome::corrupt;
        }
    }
}

}  // namespace zerade
