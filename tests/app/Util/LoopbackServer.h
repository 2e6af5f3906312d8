/*
 * Provides two test helpers for code that talks HTTP and reports back on background queues.
 * LoopbackServer runs an httplib server on its own thread and records each POST under a mutex. It
 * answers with a reply the test sets, which can be delayed to imitate a stalled server. Replies
 * gathers callback values the same way. In both classes one condition variable wakes waiters
 * whenever something arrives, and the destructor ends any delay before stopping the server.
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 (a free port) that records every request and answers with a reply the
// test sets. Only ever reached by the test that started it.
class LoopbackServer {
public:
    // A copy of one request. The headers are kept in httplib's case-insensitive order, so header()
    // matches names regardless of case.
    struct Recorded {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string, httplib::detail::ci> headers;
        std::string body;  // empty for a multipart form, whose parts the server parsed
        std::multimap<std::string, httplib::MultipartFormData> formParts;

        // Returns the first value for the name, or an empty string if the header is absent.
        std::string header(const std::string& name) const {
            const auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };
    // By default the reply is a 201 with an empty JSON body and no delay.
    struct Reply {
        Reply(int status = 201, std::string body = "", std::string contentType = "application/json",
              std::string contentEncoding = "", std::chrono::milliseconds delay = std::chrono::milliseconds(0))
            : status(status),
              body(std::move(body)),
              contentType(std::move(contentType)),
              contentEncoding(std::move(contentEncoding)),
              delay(delay) {}
        int status;
        std::string body;
        std::string contentType;
        std::string contentEncoding;
        std::chrono::milliseconds delay;  // a stalled server
    };

    LoopbackServer() {
        // Only POST is routed, matching any path, so a request with another method is never
        // recorded.
        server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply;
            {
                // The record is added and the current reply copied under one lock, so a setReply
                // call racing with a request gives either the old reply or the new one in full.
                std::lock_guard<std::mutex> lock(mutex_);
                Recorded recorded{request.method, request.path, {request.headers.begin(), request.headers.end()},
                                  request.body, {}};
                for (const auto& [name, part] : request.files) recorded.formParts.emplace(name, part);
                requests_.push_back(std::move(recorded));
                reply = reply_;
                changed_.notify_all();
            }
            if (reply.delay.count() > 0) {
                std::unique_lock<std::mutex> lock(mutex_);
                // The delay waits on the condition variable instead of sleeping, so setting
                // stopping_ in the destructor ends it early.
                changed_.wait_for(lock, reply.delay, [this] { return stopping_; });
            }
            response.status = reply.status;
            if (!reply.contentEncoding.empty()) response.set_header("Content-Encoding", reply.contentEncoding);
            response.set_content(reply.body, reply.contentType.c_str());
        });
        // Binding to port 0 first lets the system pick a free port before base() is built from it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The constructor then polls is_running, so requests can be sent as soon as construction
        // returns.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // stopping_ is set before stop() so that handlers held in a delay return and the
            // server thread can be joined.
            stopping_ = true;
            changed_.notify_all();
        }
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void setReply(Reply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }
    // Returns a copy, so the caller can read it while more requests arrive.
    std::vector<Recorded> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Waits until `count` requests have arrived (or the limit passed); true when they did.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Recorded> requests_;
    Reply reply_;
    bool stopping_ = false;
};

// Collects callback replies from background queues and lets the test wait for them.
template <class T>
class Replies {
public:
    // Each added value wakes every waiter so it can check its count again.
    void add(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    // The collector captures this, so the Replies object must outlive every callback that might
    // still call it.
    std::function<void(const T&)> collector() {
        return [this](const T& value) { add(value); };
    }
    // Returns true once at least count values have arrived, and false if the limit runs out first.
    bool waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return values_.size() >= count; });
    }
    std::vector<T> values() {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};
