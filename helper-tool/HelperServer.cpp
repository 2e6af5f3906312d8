/*
 * Runs the helper's accept loop and its per-connection threads. run polls the listening socket
 * together with a self-pipe. accept checks each peer against the PeerPolicy and starts a thread
 * running serve, which decodes framed requests, dispatches them to the HelperProtocol and writes
 * the replies. The connection list and the open count are shared under mutex_. A thread that ends
 * marks itself finished and calls connectionEnded, which wakes the loop so reapFinished can join
 * it. The loop stops on requestQuit, when the launch check finds no connection, or when the last
 * connection ends.
 */
#include "helper-tool/HelperServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/ipc/HelperMessage.h"

namespace helper {

using platform::ipc::HelperMessageCodec;
using platform::ipc::HelperMethod;
using platform::ipc::HelperReply;

void logLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The uid must match first. An empty executable list then admits any program; otherwise
// peer.executable must equal one listed path exactly, as a string.
bool PeerPolicy::admits(const platform::ipc::PeerCredentials& peer) const {
    if (peer.uid != allowedUid) {
        return false;
    }
    if (allowedExecutables.empty()) {
        return true;
    }
    return std::find(allowedExecutables.begin(), allowedExecutables.end(), peer.executable) !=
           allowedExecutables.end();
}

HelperServer::HelperServer(platform::ipc::UnixSocket listener, platform::ipc::HelperProtocol& helper,
                           PeerPolicy policy, ServerOptions options)
    : listener_(std::move(listener)), helper_(helper), policy_(std::move(policy)), options_(options) {
    // If the pipe cannot be made, both ends stay -1. wake then does nothing and poll ignores the
    // negative descriptor, so a quit request is only noticed at the next slice.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe_[0] = wakePipe_[1] = -1;
    }
}

HelperServer::~HelperServer() {
    // Connections are moved out under the lock and joined without it. Each serving thread takes
    // mutex_ in connectionEnded, so joining while holding it would block. Each channel is shut
    // down before its join, since serve only leaves its loop once a read stops returning frames.
    std::list<std::unique_ptr<Connection>> remaining;
    {
        std::lock_guard lock(mutex_);
        remaining.swap(connections_);
    }
    for (auto& connection : remaining) {
        connection->channel.shutdown();
        if (connection->thread.joinable()) {
            connection->thread.join();
        }
    }
    for (int fd : wakePipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void HelperServer::wake() {
    // The pipe is non-blocking, so when it is full the byte is dropped instead of blocking. A full
    // pipe already keeps poll waking.
    if (wakePipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
    }
}

void HelperServer::requestQuit() {
    shouldQuit_ = true;
    wake();
}

size_t HelperServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return openConnections_;
}

int HelperServer::run() {
    // The launch check runs once. Until its deadline, each wait is cut to the time left, e.g. a
    // 2000 ms slice with 300 ms left polls for 300 ms.
    const auto launchDeadline = std::chrono::steady_clock::now() + options_.launchCheck;
    bool launchChecked = false;
    while (!shouldQuit_) {
        auto wait = options_.slice;
        if (!launchChecked) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                launchDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                launchChecked = true;
                // At the deadline the helper quits only if no connection is open. A client that
                // came and went before then has already set shouldQuit_ through connectionEnded.
                if (connectionCount() == 0) {
                    shouldQuit_ = true;
                    break;
                }
            } else {
                wait = std::min(wait, left);
            }
        }
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // The timeout is at least 1 ms, so a zero slice never makes poll return at once on every
        // pass.
        const int ready = ::poll(fds, 2, static_cast<int>(std::max<int64_t>(wait.count(), 1)));
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            char drain[64];
            // Every queued byte is drained so the wake end does not stay readable, which would
            // make each later poll return at once. The non-blocking read stops when the pipe is
            // empty.
            while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        // No new client is taken once quitting has been decided.
        if (ready > 0 && (fds[0].revents & POLLIN) != 0 && !shouldQuit_) {
            accept();
        }
        // Reaping runs on every pass, timeouts included, so ended threads are joined promptly.
        reapFinished();
    }
    listener_.close();  // later connection attempts are refused instead of waiting in the backlog
    return 0;
}

void HelperServer::accept() {
    platform::ipc::UnixSocket socket = listener_.accept();
    if (!socket.valid()) {
        return;
    }
    const auto peer = socket.peerCredentials();
    // A peer whose credentials cannot be read is refused the same way as one the policy rejects.
    if (!peer || !policy_.admits(*peer)) {
        if (peer) {
            logLine("refused connection from uid " + std::to_string(peer->uid) + " pid " +
                    std::to_string(peer->pid) + " (" + peer->executable + ")");
        } else {
            logLine("refused connection with unknown peer");
        }
        return;  // closing the socket ends the peer's connection
    }
    // The connection lives on the heap so `raw` stays valid while the list changes. The thread is
    // stored while mutex_ is held, and reapFinished checks finished under the same lock, so it
    // never joins before the std::thread has been assigned.
    auto connection = std::make_unique<Connection>(std::move(socket), options_.maxFrame);
    Connection* raw = connection.get();
    std::lock_guard lock(mutex_);
    ++openConnections_;
    connections_.push_back(std::move(connection));
    raw->thread = std::thread([this, raw] { serve(*raw); });
}

void HelperServer::connectionEnded() {
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        // The count reaches zero only when the last admitted connection ends, and that ends the
        // helper.
        last = --openConnections_ == 0;
    }
    if (last) {
        shouldQuit_ = true;
    }
    // Waking even when this is not the last connection lets run reap the finished thread without
    // waiting out the slice.
    wake();
}

// Finished connections are unlinked under the lock and joined after it is released, as in the
// destructor.
void HelperServer::reapFinished() {
    std::list<std::unique_ptr<Connection>> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->finished) {
                done.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : done) {
        connection->thread.join();
    }
}

void HelperServer::serve(Connection& connection) {
    std::vector<uint8_t> frame;
    while (true) {
        const auto status = connection.channel.read(frame);
        // An oversized frame is logged. Any other status that is not a frame, such as the peer
        // closing, ends the loop without a log line.
        if (status == platform::ipc::FrameChannel::ReadStatus::TooLarge) {
            logLine("closed a connection that sent a frame over the size limit");
            break;
        }
        if (status != platform::ipc::FrameChannel::ReadStatus::Frame) {
            break;
        }
        std::string error;
        const auto request = HelperMessageCodec::decodeRequest(frame, &error);
        if (!request) {
            logLine("closed a connection that sent a malformed request: " + error);
            break;
        }
        // Every reply is stamped with the request's id before encoding, so a reply from any
        // handler callback matches its request.
        auto send = [&connection, id = request->id](HelperReply reply) {
            reply.id = id;
            connection.channel.write(HelperMessageCodec::encodeReply(reply));
        };
        // The second callback given to each method answers with a reply marked ignored. Its string
        // argument is not used.
        auto ignored = [send](const std::string&) {
            HelperReply reply;
            reply.ignored = true;
            send(reply);
        };
        switch (request->method) {
            case HelperMethod::GetHelperVersion:
                helper_.getHelperVersion(
                    [send](const std::string& version) {
                        HelperReply reply;
                        reply.success = true;
                        // Version answers use code 1. Uninstall answers 1 on success and 3 on
                        // failure, and handleEvent passes through whatever code its handler gives.
                        reply.code = 1;
                        reply.results[platform::ipc::kVersionKey] = version;
                        send(reply);
                    },
                    ignored);
                break;
            case HelperMethod::Uninstall:
                helper_.uninstall(
                    [send](bool success, const std::string& message) {
                        HelperReply reply;
                        reply.success = success;
                        reply.code = success ? 1 : 3;
                        reply.results[platform::ipc::kMessageKey] = message;
                        send(reply);
                    },
                    ignored);
                break;
            case HelperMethod::HandleEvent:
                helper_.handleEvent(
                    request->event, request->dict,
                    [send](bool success, int32_t code, const platform::ipc::Dictionary& results) {
                        HelperReply reply;
                        reply.success = success;
                        reply.code = code;
                        reply.results = results;
                        send(reply);
                    },
                    ignored);
                break;
        }
    }
    // finished is set before connectionEnded wakes the loop, so the reap that follows the wake
    // finds this connection.
    connection.channel.shutdown();
    connection.finished = true;
    connectionEnded();
}

}  // namespace helper
