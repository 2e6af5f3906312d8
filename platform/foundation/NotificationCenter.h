#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::foundation {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender's identity; compared, never dereferenced
    std::map<std::string, std::any> userInfo;
};

// In-process named notifications, delivered synchronously on the posting thread in the order
// the observers were added.
class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& default_();

    // `name` empty observes every name; `object` null observes every sender.
    Token addObserver(std::string name, const void* object, Handler handler);
    // After it returns, the observer is not called by any post that starts later, nor by the
    // rest of a post that is under way on this thread.
    void removeObserver(Token token);
    void post(const std::string& name, const void* object = nullptr, std::map<std::string, std::any> userInfo = {});

private:
    struct Observer {
        Token token;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex_;  // guards observers_ and nextToken_
    std::vector<Observer> observers_;
    Token nextToken_ = 1;
};

}  // namespace platform::foundation
