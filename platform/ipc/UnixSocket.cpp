/*
 * Owning wrapper over an AF_UNIX stream socket descriptor, with -1 as the empty state that every
 * failure returns. listenAt stages the listening socket in a private temporary folder and renames
 * it into place. connectTo and accept retry on interruption, and peerCredentials reads SO_PEERCRED
 * plus the peer's executable path from /proc. Moves hand the descriptor over and leave the source
 * empty, so exactly one object closes it.
 */
#include "platform/ipc/UnixSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::ipc {

namespace {

bool fillAddress(const std::string& path, sockaddr_un& address, std::string& error) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating NUL, which the memset supplies. A path of sizeof
    // sun_path bytes or more is therefore refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "socket path is empty or too long";
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Reads errno, so it must be called before anything else can change it.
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
    // Without the self check, a self-move would close the descriptor it then keeps.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UnixSocket UnixSocket::listenAt(const std::string& path, mode_t mode, std::optional<gid_t> group,
                                std::string& error) {
    // The socket is bound in a fresh folder that only this account may enter, gets its mode through
    // the umask and its group without following links, and is then renamed into place. Nothing
    // planted in the target folder by another account can redirect those changes to another file,
    // and whoever sees the socket file can connect at once, with owner, group and mode already right.
    const size_t slash = path.rfind('/');
    // Splits at the last slash: "sock" is staged in ".", "/sock" in "/", and "/run/app/sock" in
    // "/run/app".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    sockaddr_un finalAddress{};
    // Checked against the final path rather than the staged one, since clients connect by this
    // name.
    if (!fillAddress(path, finalAddress, error)) {  // clients must be able to reach it by name
        return {};
    }
    if (name.empty()) {
        error = "socket path names no file";
        return {};
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        error = errnoText("open folder");
        return {};
    }
    struct stat existing {};
    // An existing socket at the target is allowed because the rename replaces it. Anything else is
    // refused, including a link, since AT_SYMLINK_NOFOLLOW stats the link itself.
    if (::fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISSOCK(existing.st_mode)) {
        error = "a file that is not a socket is in the way: " + path;
        ::close(folderFd);
        return {};
    }
    std::string privatePath = (folder == "/" ? "" : folder) + "/." + name + "-XXXXXX";
    // mkdtemp replaces the six X's and creates the folder with mode 0700. The leading dot keeps
    // the folder out of ordinary listings next to the target.
    if (::mkdtemp(privatePath.data()) == nullptr) {
        error = errnoText("mkdtemp");
        ::close(folderFd);
        return {};
    }
    const std::string privateName = privatePath.substr(privatePath.rfind('/') + 1);
    // O_NOFOLLOW ensures the name just created is opened only as a real folder, not through a
    // link.
    const int privateFd =
        ::openat(folderFd, privateName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    constexpr const char* kStaged = "socket";
    UnixSocket socket;
    bool ok = privateFd >= 0;
    if (!ok) {
        error = errnoText("open private folder");
    } else {
        socket = UnixSocket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ok = socket.valid();
        if (!ok) {
            error = errnoText("socket");
        }
    }
    if (ok) {
        // Through the open folder's descriptor: the folder cannot be swapped under the name.
        const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(privateFd) + "/" + kStaged;
        // The /proc/self/fd form is used when that folder is reachable, which also keeps the bound
        // path short whatever the folder's length. Without it, the full private path is bound and
        // may be too long for fillAddress.
        const std::string staged =
            ::access("/proc/self/fd", X_OK) == 0 ? viaDescriptor : privatePath + "/" + kStaged;
        sockaddr_un address{};
        ok = fillAddress(staged, address, error);
        if (ok) {
            // bind creates the socket file with 0777 minus the umask, so a umask of the complement
            // gives it exactly `mode` within 0777. The old umask is restored right after.
            const mode_t old = ::umask(0777 & ~mode);
            ok = ::bind(socket.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::umask(old);
            if (!ok) {
                error = errnoText("bind");
            }
        }
    }
    // An owner of -1 leaves the owner unchanged. The group is set on the staged entry itself,
    // never through a link.
    if (ok && group &&
        ::fchownat(privateFd, kStaged, static_cast<uid_t>(-1), *group, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errnoText("chown");
        ok = false;
    }
    if (ok && ::listen(socket.fd_, 64) != 0) {
        error = errnoText("listen");
        ok = false;
    }
    // renameat replaces any old socket at the target in one step, so a client finds either the old
    // file or the finished one.
    if (ok && ::renameat(privateFd, kStaged, folderFd, name.c_str()) != 0) {
        error = errnoText("rename");
        ok = false;
    }
    // Cleanup runs on every path: the private folder can be removed once its staged entry is gone,
    // and both folder descriptors are closed before the result is returned.
    if (privateFd >= 0) {
        ::unlinkat(privateFd, kStaged, 0);  // only left behind when something failed
        ::close(privateFd);
    }
    ::unlinkat(folderFd, privateName.c_str(), AT_REMOVEDIR);
    ::close(folderFd);
    if (!ok) {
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
    // connect is retried while it is interrupted by a signal; any other failure returns an empty
    // socket.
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
        // ECONNABORTED means a client left before it was accepted, so the loop waits for the next
        // one. Any other error returns an empty socket.
        if (errno != EINTR && errno != ECONNABORTED) {
            return {};
        }
    }
}

std::optional<PeerCredentials> UnixSocket::peerCredentials() const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The length check rejects an answer of an unexpected size. The executable is best effort:
    // readlink adds no NUL, so its result is assigned by length with one byte kept spare, and an
    // unreadable link leaves the path empty.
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

// Wakes threads blocked on the socket while the descriptor stays open until close, so they still
// hold a valid descriptor.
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
