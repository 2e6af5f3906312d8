/*
 * The constructor opens a loopback listener on a kernel-chosen port and starts one background
 * thread that serves a single connection at a time. For each connection the thread reads until the
 * head and Content-Length bytes of body have arrived, records the request under mutex_, wakes
 * waiters, may stall, then writes the set reply and closes. Tests build URLs from base(), set the
 * reply before the request is sent, and inspect with waitForRequests and requests. Destruction
 * stops the thread, wakes any stalled reply and joins before closing the listener.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP/1.1 server on 127.0.0.1 that keeps each request's head and raw body bytes (a parsing
// server would hand over the form's parts, not the bytes sent) and answers with the reply the test
// set. Only ever reached by the test that started it.
class RawHttpServer {
public:
    // One captured request: its first line, its head without the blank line, and exactly
    // Content-Length body bytes.
    struct Recorded {
        std::string requestLine;
        std::string head;  // request line and headers
        std::string body;

        // Matches the name case-insensitively by finding "\r\n<name>:" in a lowered copy, whose
        // positions map one to one onto head. Because the match starts at a line break, the
        // request line never matches and the first such header wins. Leading spaces are skipped.
        // head has no final CRLF, so for the last header find returns npos and substr takes the
        // rest.
        std::string header(const std::string& name) const {
            const std::string key = "\r\n" + lower(name) + ":";
            const std::string text = lower(head);
            const size_t at = text.find(key);
            if (at == std::string::npos) {
                return "";
            }
            size_t start = at + key.size();
            while (start < head.size() && head[start] == ' ') {
                ++start;
            }
            return head.substr(start, head.find("\r\n", start) - start);
        }
    };
    // What the server answers with; the defaults give a 200 with a small JSON body.
    struct Reply {
        int status = 200;
        std::string body = "{\"ok\":1}";
        std::chrono::milliseconds delay{0};  // a stalled server
    };

    // The zeroed address asks for port 0, so the kernel picks a free port, which getsockname then
    // reads back.
    RawHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    // The flag and notify end a stalled reply and the serve loop. shutdown wakes poll, and the
    // join comes before close so the thread never uses a closed descriptor.
    ~RawHttpServer() {
        stopping_ = true;
        changed_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The reply is copied when a request is recorded, so a change applies only to requests
    // recorded after it.
    void setReply(Reply reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    // Returns a copy, which stays valid while the server keeps recording.
    std::vector<Recorded> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // True once at least count requests are recorded, false if limit passes first. handle's notify
    // wakes it.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    }

private:
    static std::string lower(std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }

    // The 50 ms poll timeout bounds how long a stop request goes unseen. Because clients are
    // handled one by one, a delayed reply holds up the next connection.
    void serve() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            handle(client);
            ::close(client);
        }
    }

    void handle(int client) {
        std::string data;
        char buffer[65536];
        size_t headEnd = std::string::npos;
        size_t contentLength = 0;
        bool continued = false;
        while (true) {
            // The head is parsed only once, when the blank line first appears.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                Recorded probe{"", data.substr(0, headEnd), ""};
                // A missing Content-Length turns into an empty string, which strtoul reads as 0,
                // so no body is waited for.
                contentLength = std::strtoul(probe.header("Content-Length").c_str(), nullptr, 10);
                // Clients that send Expect: 100-continue hold the body until this interim reply,
                // which is sent at most once.
                if (!continued && lower(probe.header("Expect")) == "100-continue") {
                    const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
                    [[maybe_unused]] const ssize_t sent = ::write(client, go.data(), go.size());
                    continued = true;
                }
            }
            // The request is complete after the head, the 4-byte blank line and contentLength body
            // bytes. Any extra bytes are dropped.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength) {
                break;
            }
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            // If the client closes or errors before the request is complete, nothing is recorded
            // and no reply is sent.
            if (n <= 0) {
                return;
            }
            data.append(buffer, static_cast<size_t>(n));
        }
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            Recorded recorded{data.substr(0, data.find("\r\n")), data.substr(0, headEnd),
                              data.substr(headEnd + 4, contentLength)};
            requests_.push_back(std::move(recorded));
            // The reply is taken under the same lock as the recording, so it matches this request.
            reply = reply_;
            changed_.notify_all();
        }
        // The predicate keeps waiting through unrelated notifies and returns early only when
        // stopping_ is set.
        if (reply.delay.count() > 0) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, reply.delay, [this] { return stopping_.load(); });
        }
        // Connection: close matches the server closing after this single reply.
        const std::string answer =
            "HTTP/1.1 " + std::to_string(reply.status) +
            " Reply\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        [[maybe_unused]] const ssize_t sent = ::write(client, answer.data(), answer.size());
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Recorded> requests_;
    Reply reply_;
};
