#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ipc/FrameChannel.h"
#include "platform/ipc/HelperMessage.h"
#include "platform/ipc/HelperProtocol.h"

namespace platform::ipc {

// The engine's end of the helper socket: sends requests with fresh ids (several may be in flight)
// and matches replies to them on one reader thread. Every request ends exactly once: its reply, or
// `failed` when the helper ignored it, it could not be sent, or the connection ended first.
class HelperConnection : public HelperProtocol {
public:
    // `requiredPeerUid` is the account the server must run as (root in production), so a process
    // that took the socket's place cannot answer for the helper.
    static std::shared_ptr<HelperConnection> connect(const std::string& socketPath, std::string& error,
                                                     std::optional<uid_t> requiredPeerUid = uid_t{0},
                                                     size_t maxFrame = FrameChannel::kDefaultMaxFrame);
    ~HelperConnection() override;
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;

    // Runs once, on the reader thread, after the pending requests have been failed. Set it before
    // sending anything; a connection that has already ended calls it at once.
    void setInvalidationHandler(std::function<void()> handler);
    // Ends the connection; pending requests fail.
    void invalidate();
    bool isValid() const;

    void getHelperVersion(VersionReply reply, RequestFailed failed) override;
    void handleEvent(int32_t event, const Dictionary& eventDict, HandleEventReply reply,
                     RequestFailed failed) override;
    void uninstall(UninstallReply reply, RequestFailed failed) override;

private:
    struct Pending {
        std::function<void(const HelperReply&)> reply;
        RequestFailed failed;
    };
    // Shared with the reader thread, which may outlive the connection object by a moment when the
    // last reference is dropped inside a callback.
    struct State {
        explicit State(UnixSocket socket, size_t maxFrame) : channel(std::move(socket), maxFrame) {}
        FrameChannel channel;
        std::mutex mutex;
        std::map<uint64_t, Pending> pending;        // guarded by mutex
        uint64_t nextId = 1;                        // guarded by mutex
        bool ended = false;                         // guarded by mutex
        std::function<void()> invalidationHandler;  // guarded by mutex
        void end(const std::string& reason);
    };

    HelperConnection(UnixSocket socket, size_t maxFrame);
    void send(HelperMethod method, int32_t event, const Dictionary& dict,
              std::function<void(const HelperReply&)> reply, RequestFailed failed);
    static void readLoop(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread reader_;
};

}  // namespace platform::ipc
