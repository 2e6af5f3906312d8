#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/ipc/UnixSocket.h"

namespace platform::ipc {

// Length-prefixed frames over a stream socket: a 4-byte big-endian length, then that many bytes.
// A length above the cap ends the channel before anything is allocated for it.
class FrameChannel {
public:
    static constexpr size_t kDefaultMaxFrame = 64u << 20;

    enum class ReadStatus { Frame, Closed, TooLarge, Failed };

    explicit FrameChannel(UnixSocket socket, size_t maxFrame = kDefaultMaxFrame);

    // One reader at a time; blocks until a whole frame, the end of the stream or an error.
    ReadStatus read(std::vector<uint8_t>& frame);
    // Safe from several threads: each frame goes out whole. False once the peer is gone.
    bool write(std::span<const uint8_t> payload);
    // Wakes a blocked reader; later writes fail.
    void shutdown() const { socket_.shutdown(); }

    const UnixSocket& socket() const { return socket_; }
    size_t maxFrame() const { return maxFrame_; }

    static std::vector<uint8_t> encodeLength(uint32_t length);

private:
    bool readExactly(uint8_t* data, size_t size, bool& cleanEnd);

    UnixSocket socket_;
    size_t maxFrame_;
    std::mutex writeMutex_;
};

}  // namespace platform::ipc
