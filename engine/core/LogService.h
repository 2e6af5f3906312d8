#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

// The engine's own log: one file per user and host application,
// <application data>/<bundle id>/<bundle id>FrameworkLog.txt. Callers return at once; each record
// ("<", "yyyy-MM-dd HH:mm:ss", ":Info>:" or ":Debug>:", the text, a line feed) is appended later on
// the log's serial queue, in call order. The file is created only when the log is placed: once it
// is gone, records are dropped until the next start of the process.
class LogService {
public:
    enum class LogLevel { Debug, Info };
    static std::optional<LogLevel> levelFromRawValue(const std::string& rawValue);
    static std::string rawValue(LogLevel level);

    static LogService& shard();

    // Places the log for the main bundle's identifier (the build's identifier when it has none).
    LogService();
    // Writes what is still queued first.
    ~LogService();
    LogService(const LogService&) = delete;
    LogService& operator=(const LogService&) = delete;

    platform::foundation::URL logPath() const;
    // Later records go to `path`; nothing is created there.
    void setLogPath(const platform::foundation::URL& path);
    const std::shared_ptr<threadloom::SerialGCDService>& serialQueue() const { return serialQueue_; }

    void log(LogLevel level, std::string txt);
    // The message is "\n<key>:<value>\n" for each entry, in the map's order.
    void logDict(LogLevel level, const std::map<std::string, std::string>& txt);
    // The current local time in `dateFormat` (a date pattern), Gregorian calendar, Western digits.
    static std::string dateToString(const std::string& dateFormat = "yyyy-MM-dd HH:mm:ss");

    // Returns once every record queued before the call has been written or dropped.
    void flush();

private:
    void append(LogLevel level, std::string txt);

    mutable std::mutex mutex_;
    platform::foundation::URL logPath_;  // guarded by mutex_
    std::shared_ptr<threadloom::SerialGCDService> serialQueue_;
};

}  // namespace kelvra
