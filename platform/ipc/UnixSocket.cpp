#include "platform/ipc/UnixSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::ipc {

namespace {

bool fillAddress(const std::string& path, sockaddr_un& address, std::string& error) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "socket path is empty or too long";
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

UnixSocket::~UnixSocket() {
    close();
}

UnixSocket::UnixSocket(UnixSocket&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

UnixSocket& UnixSocket::operator=(UnixSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UnixSocket UnixSocket::listenAt(const std::string& path, mode_t mode, std::optional<gid_t> group,
                                std::string& error) {
    // Bound and set up under a temporary name, then renamed into place: whoever sees the socket
    // file can connect at once, and nobody can connect before owner, group and mode are right.
    const std::string staging = path + ".new-" + std::to_string(::getpid());
    sockaddr_un address{};
    if (!fillAddress(staging, address, error)) {
        return {};
    }
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && !S_ISSOCK(existing.st_mode)) {
        error = "a file that is not a socket is in the way: " + path;
        return {};
    }
    ::unlink(staging.c_str());
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        error = errnoText("socket");
        return {};
    }
    const mode_t old = ::umask(0777);
    const int bound = ::bind(socket.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old);
    bool ok = bound == 0;
    if (!ok) {
        error = errnoText("bind");
    } else if (group && ::chown(staging.c_str(), static_cast<uid_t>(-1), *group) != 0) {
        error = errnoText("chown");
        ok = false;
    } else if (::chmod(staging.c_str(), mode) != 0) {
        error = errnoText("chmod");
        ok = false;
    } else if (::listen(socket.fd_, 64) != 0) {
        error = errnoText("listen");
        ok = false;
    } else if (::rename(staging.c_str(), path.c_str()) != 0) {
        error = errnoText("rename");
        ok = false;
    }
    if (!ok) {
        ::unlink(staging.c_str());
        return {};
    }
    return socket;
}

UnixSocket UnixSocket::connectTo(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (!fillAddress(path, address, error)) {
        return {};
    }
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        error = errnoText("socket");
        return {};
    }
    int rc = 0;
    do {
        rc = ::connect(socket.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = errnoText("connect");
        return {};
    }
    return socket;
}

UnixSocket UnixSocket::accept() const {
    while (true) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            return UnixSocket(fd);
        }
        if (errno != EINTR && errno != ECONNABORTED) {
            return {};
        }
    }
}

std::optional<PeerCredentials> UnixSocket::peerCredentials() const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return std::nullopt;
    }
    PeerCredentials peer;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    if (credentials.pid > 0) {
        char target[4096];
        const std::string link = "/proc/" + std::to_string(credentials.pid) + "/exe";
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0) {
            peer.executable.assign(target, static_cast<size_t>(n));
        }
    }
    return peer;
}

void UnixSocket::shutdown() const {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

void UnixSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform::ipc
