#pragma once

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "threading/SerialGCDService.h"

// Small pieces the uninstall and maintenance services share.
namespace kelvra::uninstall {

inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

inline bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

inline std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether anything, a link included, stands at `path`.
inline bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// "" for a name alone, "/" for a child of the root.
inline std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Runs `block` once on `queue` under its mutex. When every guarded attempt is refused it still
// runs, on the queue: a merge or count that never ran would leave its caller without an answer.
inline void runGuardedOnce(threadloom::SerialGCDService& queue, std::function<void()> block) {
    auto shared = std::make_shared<std::function<void()>>(std::move(block));
    queue.globalWaitLockSafetyRunRetrying([shared] { (*shared)(); },
                                          [shared](threadloom::JThreadSatefy::THREADRUNERROR outcome) {
        if (outcome != threadloom::JThreadSatefy::THREADRUNERROR::SUCCESS) (*shared)();
    });
}

// A process-wide value that tests may replace: built on first read, every access under one lock.
template <typename T>
class Replaceable {
public:
    explicit Replaceable(std::function<T()> build) : build_(std::move(build)) {}
    T get() {
        std::lock_guard lock(mutex_);
        if (!value_) value_ = build_();
        return *value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    std::mutex mutex_;
    std::function<T()> build_;
    std::optional<T> value_;  // guarded by mutex_
};

}  // namespace kelvra::uninstall
