#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/FrameChannel.h"
#include "platform/ipc/HelperProtocol.h"
#include "platform/ipc/UnixSocket.h"

namespace helper {

// Who may talk to the helper: the one configured account and, when any are listed, only from one
// of the listed executables.
struct PeerPolicy {
    uid_t allowedUid = 0;
    std::vector<std::string> allowedExecutables;

    bool admits(const platform::ipc::PeerCredentials& peer) const;
};

struct ServerOptions {
    // A helper started without a client quits after `launchCheck`; the main loop looks at the
    // quit flag at least every `slice`.
    std::chrono::milliseconds launchCheck = std::chrono::seconds(5);
    std::chrono::milliseconds slice = std::chrono::seconds(2);
    size_t maxFrame = platform::ipc::FrameChannel::kDefaultMaxFrame;
};

// Accepts connections on the listening socket, checks each peer, and serves each admitted
// connection on its own thread: its requests are handled one after another and answered from
// there. The helper quits when no client came within the launch check, or when its last
// connection ends.
class HelperServer {
public:
    HelperServer(platform::ipc::UnixSocket listener, platform::ipc::HelperProtocol& helper, PeerPolicy policy,
                 ServerOptions options = {});
    ~HelperServer();
    HelperServer(const HelperServer&) = delete;
    HelperServer& operator=(const HelperServer&) = delete;

    // Runs the accept loop on the calling thread until the helper is to quit; returns 0.
    int run();
    void requestQuit();
    size_t connectionCount() const;

private:
    struct Connection {
        explicit Connection(platform::ipc::UnixSocket socket, size_t maxFrame)
            : channel(std::move(socket), maxFrame) {}
        platform::ipc::FrameChannel channel;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void accept();
    void serve(Connection& connection);
    void connectionEnded();
    void reapFinished();
    void wake();

    platform::ipc::UnixSocket listener_;
    platform::ipc::HelperProtocol& helper_;
    PeerPolicy policy_;
    ServerOptions options_;
    std::atomic<bool> shouldQuit_{false};
    int wakePipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;  // guarded by mutex_
    size_t openConnections_ = 0;                          // guarded by mutex_
};

void logLine(const std::string& text);

}  // namespace helper
