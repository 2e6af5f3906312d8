#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::ipc {

// Who is at the other end of a connected Unix socket, as the kernel recorded it at connect time.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string executable;  // empty when /proc does not tell (the process is gone, or no rights)
};

// Owns one Unix stream socket descriptor (close-on-exec).
class UnixSocket {
public:
    UnixSocket() = default;
    explicit UnixSocket(int fd) : fd_(fd) {}
    ~UnixSocket();
    UnixSocket(UnixSocket&& other) noexcept;
    UnixSocket& operator=(UnixSocket&& other) noexcept;
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

    // Binds and listens at `path`, replacing a stale socket file (never another kind of file, nor a
    // link), and gives the socket file `mode` and, when set, the group `group`; neither change can
    // reach another file through a link planted on the way.
    static UnixSocket listenAt(const std::string& path, mode_t mode, std::optional<gid_t> group,
                               std::string& error);
    static UnixSocket connectTo(const std::string& path, std::string& error);

    // Blocks for the next connection; an invalid socket once the listener is shut down.
    UnixSocket accept() const;
    std::optional<PeerCredentials> peerCredentials() const;
    // Ends both directions so a thread blocked in read or accept returns; the descriptor stays
    // open until close() or destruction.
    void shutdown() const;
    void close();

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform::ipc
