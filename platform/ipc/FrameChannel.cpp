/*
 * Implements the framed stream declared with it. read takes the four-byte big-endian length
 * through readExactly, checks it against maxFrame_, and only then sizes the buffer and reads the
 * body. write refuses oversized payloads, then sends header and payload under writeMutex_ so
 * frames from several threads never interleave. Both loops retry on EINTR and treat any other
 * error, or a zero return, as the end.
 */
#include "platform/ipc/FrameChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::ipc {

FrameChannel::FrameChannel(UnixSocket socket, size_t maxFrame)
    : socket_(std::move(socket)), maxFrame_(maxFrame) {}

// Most significant byte first, so 0x00010203 encodes as {0x00, 0x01, 0x02, 0x03}. Each cast keeps
// only the low byte of its shift.
std::vector<uint8_t> FrameChannel::encodeLength(uint32_t length) {
    return {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

// Loops until `size` bytes have arrived. cleanEnd is set only when the peer closed before the
// first byte, so an end between frames reads as Closed and one inside a frame as Failed.
bool FrameChannel::readExactly(uint8_t* data, size_t size, bool& cleanEnd) {
    size_t done = 0;
    cleanEnd = false;
    while (done < size) {
        const ssize_t n = ::recv(socket_.fd(), data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            cleanEnd = done == 0;
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

FrameChannel::ReadStatus FrameChannel::read(std::vector<uint8_t>& frame) {
    uint8_t header[4];
    bool cleanEnd = false;
    if (!readExactly(header, sizeof header, cleanEnd)) {
        return cleanEnd ? ReadStatus::Closed : ReadStatus::Failed;
    }
    const uint32_t length = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
                            (uint32_t{header[2]} << 8) | uint32_t{header[3]};
    // This runs before resize, so an announced length over the cap never allocates. The body of
    // that frame is left unread, so the stream cannot be resynchronised and the caller has to
    // stop.
    if (length > maxFrame_) {
        return ReadStatus::TooLarge;
    }
    frame.resize(length);
    // A zero length yields an empty frame without a second recv.
    if (length > 0 && !readExactly(frame.data(), length, cleanEnd)) {
        return ReadStatus::Failed;
    }
    return ReadStatus::Frame;
}

bool FrameChannel::write(std::span<const uint8_t> payload) {
    if (payload.size() > maxFrame_) {
        return false;
    }
    const auto header = encodeLength(static_cast<uint32_t>(payload.size()));
    std::lock_guard lock(writeMutex_);
    for (auto part : {std::span<const uint8_t>(header), payload}) {
        size_t done = 0;
        while (done < part.size()) {
            // MSG_NOSIGNAL makes a closed peer show up as a send error instead of raising SIGPIPE
            // in the process.
            const ssize_t n = ::send(socket_.fd(), part.data() + done, part.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // A zero return, or any error other than EINTR, fails the whole frame, even if
                // part of it has already gone out.
                return false;
            }
        }
    }
    return true;
}

}  // namespace platform::ipc
