/*
 * Keeps a list of observers under one mutex and delivers each post in two steps: it takes a
 * snapshot of the matching observers, then calls their handlers one by one outside the lock.
 * Tokens rise from 1 and identify observers both for removal and for the still-registered check
 * made before each call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform::foundation {

// A function-local static, built on first use; C++ makes its initialisation thread-safe.
NotificationCenter& NotificationCenter::default_() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object, Handler handler) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    // The handler is held by shared_ptr, so the snapshot in post copies a pointer, and the
    // function stays alive while it runs even if its observer is removed meanwhile.
    observers_.push_back({token, std::move(name), object, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [token](const Observer& o) { return o.token == token; }),
                     observers_.end());
}

void NotificationCenter::post(const std::string& name, const void* object, std::map<std::string, std::any> userInfo) {
    const Notification notification{name, object, std::move(userInfo)};
    // An observer matches when its name is empty or equal and its object is null or equal. A post
    // with a null object therefore reaches only observers whose object is null.
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            if ((observer.name.empty() || observer.name == name) &&
                (observer.object == nullptr || observer.object == object)) {
                matching.push_back(observer);
            }
        }
    }
    // Handlers run without the lock so they may add, remove or post themselves.
    for (const auto& observer : matching) {
        {
            // Each observer is checked against the live list before its call, so one removed by an
            // earlier handler of this post is skipped. One added during the post is not in the
            // snapshot and waits for the next post.
            std::lock_guard lock(mutex_);
            const bool stillRegistered = std::any_of(observers_.begin(), observers_.end(),
                                                     [&](const Observer& o) { return o.token == observer.token; });
            if (!stillRegistered) continue;
        }
        (*observer.handler)(notification);
    }
}

}  // namespace platform::foundation
