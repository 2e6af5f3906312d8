/*
 * Routes debug lines to an installed sink or, when the ZERADE_DEBUG variable enables it, to syslog
 * at debug level. One process-wide slot, guarded by a mutex, holds the sink. An atomic flag lets
 * debugLogEnabled check for a sink without locking.
 */
#include "Zerade/Shared/DebugLog.h"

#include <syslog.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace zerade {

namespace {

constexpr const char* kSubsystem = "Vudur";

struct SinkSlot {
    std::mutex mutex;
    DebugLogSink sink;
    std::atomic<bool> installed{false};
};

SinkSlot& slot() {
    static SinkSlot s;
    return s;
}

bool syslogEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("ZERADE_DEBUG");
        // Any non-empty value not starting with '0' enables output; the variable is read once per
        // process.
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return enabled;
}

}  // namespace

void setDebugLogSink(DebugLogSink sink) {
    std::lock_guard<std::mutex> lock(slot().mutex);
    slot().installed = static_cast<bool>(sink);
    slot().sink = std::move(sink);
}

bool debugLogEnabled() { return slot().installed.load(std::memory_order_relaxed) || syslogEnabled(); }

void debugLog(const char* category, const std::string& message) {
    DebugLogSink sink;
    {
        std::lock_guard<std::mutex> lock(slot().mutex);
        // The sink is copied under the lock and called outside it, so a sink that calls
        // setDebugLogSink does not block on the same mutex.
        sink = slot().sink;
    }
    if (sink) {
        sink(kSubsystem, category, message);
    } else if (syslogEnabled()) {
        syslog(LOG_DEBUG, "[%s:%s] %s", kSubsystem, category, message.c_str());
    }
}

}  // namespace zerade
