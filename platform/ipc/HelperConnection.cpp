/*
 * Client side of the helper protocol. connect opens the socket and can check the server's uid; the
 * constructor then starts a reader thread that shares a State with this object. send registers a
 * Pending entry under a fresh id before writing, and readLoop removes each entry when its reply
 * arrives. State::end fails whatever remains and runs the invalidation handler once. Every path
 * that completes a request first takes its entry out of `pending` under the mutex, and that is
 * what keeps each request from ending twice.
 */
#include "platform/ipc/HelperConnection.h"

#include <vector>

namespace platform::ipc {

std::shared_ptr<HelperConnection> HelperConnection::connect(const std::string& socketPath, std::string& error,
                                                            std::optional<uid_t> requiredPeerUid,
                                                            size_t maxFrame) {
    UnixSocket socket = UnixSocket::connectTo(socketPath, error);
    if (!socket.valid()) {
        return nullptr;
    }
    if (requiredPeerUid) {
        // A peer whose credentials cannot be read is refused the same way as one with the wrong
        // uid.
        const auto peer = socket.peerCredentials();
        if (!peer || peer->uid != *requiredPeerUid) {
            error = "the helper socket is not served by the expected account";
            return nullptr;
        }
    }
    // Built with new rather than make_shared because the constructor is private.
    return std::shared_ptr<HelperConnection>(new HelperConnection(std::move(socket), maxFrame));
}

HelperConnection::HelperConnection(UnixSocket socket, size_t maxFrame)
    : state_(std::make_shared<State>(std::move(socket), maxFrame)) {
    // The thread captures its own copy of the shared pointer, so State lives until readLoop
    // returns even if this object is destroyed first.
    reader_ = std::thread([state = state_] { readLoop(state); });
}

// Shutting the channel down wakes the blocked read so that join can finish. When the last
// reference is dropped inside a callback on the reader thread itself, joining would wait on its
// own thread, so the thread is detached and finishes on its copy of State.
HelperConnection::~HelperConnection() {
    state_->channel.shutdown();
    if (reader_.get_id() == std::this_thread::get_id()) {
        reader_.detach();
    } else if (reader_.joinable()) {
        reader_.join();
    }
}

// Only the first call, from whichever path, fails the pending requests and takes the handler.
// Callbacks run after the lock is released, so they may call back into the connection without
// deadlocking on the mutex.
void HelperConnection::State::end(const std::string& reason) {
    std::map<uint64_t, Pending> failing;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex);
        if (ended) {
            return;
        }
        ended = true;
        failing.swap(pending);
        handler = std::move(invalidationHandler);
        invalidationHandler = nullptr;
    }
    // Makes a reader or writer still inside the channel return.
    channel.shutdown();
    for (auto& [id, request] : failing) {
        if (request.failed) {
            request.failed(reason);
        }
    }
    if (handler) {
        handler();
    }
}

// Any read status other than Frame ends the loop, as does a reply that fails to decode. A TooLarge
// frame cannot be skipped because its body was never read.
void HelperConnection::readLoop(const std::shared_ptr<State>& state) {
    std::vector<uint8_t> frame;
    std::string reason = "connection to the helper ended";
    while (true) {
        const auto status = state->channel.read(frame);
        if (status == FrameChannel::ReadStatus::TooLarge) {
            reason = "the helper sent a frame over the size limit";
            break;
        }
        if (status != FrameChannel::ReadStatus::Frame) {
            break;
        }
        std::string error;
        auto reply = HelperMessageCodec::decodeReply(frame, &error);
        if (!reply) {
            reason = "the helper sent a malformed reply: " + error;
            break;
        }
        Pending request;
        {
            std::lock_guard lock(state->mutex);
            auto it = state->pending.find(reply->id);
            if (it == state->pending.end()) {
                // Leaving the block releases the mutex before the next read.
                continue;  // a reply to nothing we asked is dropped
            }
            request = std::move(it->second);
            state->pending.erase(it);
        }
        // An ignored request goes to `failed`, never to `reply`, so its caller learns that no
        // result will come.
        if (reply->ignored) {
            if (request.failed) {
                request.failed("the helper ignored the request");
            }
        } else if (request.reply) {
            request.reply(*reply);
        }
    }
    // Runs on every way out of the loop, so requests still pending when the stream ends are failed
    // with the reason gathered above.
    state->end(reason);
}

// If the connection has already ended, the handler runs at once on the caller's thread instead of
// the reader's.
void HelperConnection::setInvalidationHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->ended) {
            state_->invalidationHandler = std::move(handler);
            return;
        }
    }
    if (handler) {
        handler();
    }
}

// Only shuts the socket. The reader then sees the end of the stream, and State::end fails the
// pending requests on the reader thread.
void HelperConnection::invalidate() {
    state_->channel.shutdown();
}

bool HelperConnection::isValid() const {
    std::lock_guard lock(state_->mutex);
    return !state_->ended;
}

void HelperConnection::send(HelperMethod method, int32_t event, const Dictionary& dict,
                            std::function<void(const HelperReply&)> reply, RequestFailed failed) {
    // Ids start at 1, so an id still 0 after the locked block means the connection had ended and
    // nothing was registered. The entry goes in before the write, so even a very fast reply finds
    // it.
    HelperRequest request;
    request.method = method;
    request.event = event;
    request.dict = dict;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->ended) {
            request.id = state_->nextId++;
            state_->pending.emplace(request.id, Pending{std::move(reply), failed});
        }
    }
    if (request.id == 0) {
        if (failed) {
            failed("connection to the helper ended");
        }
        return;
    }
    // After a failed write, either this thread or State::end removes the entry, and whichever
    // finds it reports the failure. The shutdown that follows makes readLoop end the connection
    // for all other requests.
    if (!state_->channel.write(HelperMessageCodec::encodeRequest(request))) {
        // Whoever takes the entry out of the table reports it; the reader may have done so already.
        Pending dropped;
        bool mine = false;
        {
            std::lock_guard lock(state_->mutex);
            auto it = state_->pending.find(request.id);
            if (it != state_->pending.end()) {
                dropped = std::move(it->second);
                state_->pending.erase(it);
                mine = true;
            }
        }
        if (mine && dropped.failed) {
            dropped.failed("could not send the request to the helper");
        }
        state_->channel.shutdown();
    }
}

void HelperConnection::getHelperVersion(VersionReply reply, RequestFailed failed) {
    send(
        HelperMethod::GetHelperVersion, 0, Dictionary::object(),
        [reply = std::move(reply)](const HelperReply& r) {
            // A missing Version key, or one that is not text, reads as "unknown".
            const auto it = r.results.find(kVersionKey);
            if (reply) {
                reply(it != r.results.end() && it->is_string() ? it->get<std::string>()
                                                               : std::string("unknown"));
            }
        },
        std::move(failed));
}

void HelperConnection::handleEvent(int32_t event, const Dictionary& eventDict, HandleEventReply reply,
                                   RequestFailed failed) {
    send(
        HelperMethod::HandleEvent, event, eventDict,
        [reply = std::move(reply)](const HelperReply& r) {
            if (reply) {
                // Passes success, code and results through uninterpreted.
                reply(r.success, r.code, r.results);
            }
        },
        std::move(failed));
}

void HelperConnection::uninstall(UninstallReply reply, RequestFailed failed) {
    send(
        HelperMethod::Uninstall, 0, Dictionary::object(),
        [reply = std::move(reply)](const HelperReply& r) {
            // A missing Message key, or one that is not text, gives an empty message.
            const auto it = r.results.find(kMessageKey);
            if (reply) {
                reply(r.success,
                      it != r.results.end() && it->is_string() ? it->get<std::string>() : std::string());
            }
        },
        std::move(failed));
}

}  // namespace platform::ipc
