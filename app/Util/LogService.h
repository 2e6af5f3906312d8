#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>

class SharedRotatingFileSink;

// The application log shared by the window and the tray application: one logger with a system-log
// destination and a size-rotated file under <application data>/<bundle id>/Logs that both processes
// append to.
class LogServiceConfigure {
public:
    static constexpr std::size_t kMaxFileSize = 51200;
    static constexpr std::size_t kMaxFiles = 2;
    static constexpr const char* kRelaunchMarker = "-- Relauched App --";

    struct Options {
        std::string logPath;
        bool asynchronous = true;  // file writes leave the calling thread
        bool systemLog = true;
        std::size_t maxFileSize = kMaxFileSize;
        std::size_t maxFiles = kMaxFiles;
    };

    explicit LogServiceConfigure(const Options& options);
    ~LogServiceConfigure();

    std::shared_ptr<spdlog::logger> log;
    std::string logPath;

    // <application data>/com.kelvra.KelvraZadiror/Logs/com.kelvra.KelvraZadiror.log; creates the folders.
    static std::string defaultLogPath();

private:
    std::shared_ptr<void> threadPool_;
};

// The process-wide log, set up on first use.
LogServiceConfigure& LogService();

// Logging calls: the message is formatted only when the level is written; the calling function,
// file and line are filled in here.
#define KELVRA_LOG_AT(level, function, ...) \
    (LogService().log->log(spdlog::source_loc{__FILE__, __LINE__, function}, level, __VA_ARGS__))
#define LOG_DEBUG(...) KELVRA_LOG_AT(spdlog::level::debug, static_cast<const char*>(__func__), __VA_ARGS__)
#define LOG_INFO(...) KELVRA_LOG_AT(spdlog::level::info, static_cast<const char*>(__func__), __VA_ARGS__)
#define LOG_ERROR(...) KELVRA_LOG_AT(spdlog::level::err, static_cast<const char*>(__func__), __VA_ARGS__)
// For a function name other than the enclosing one (the name callers of the log look for).
#define LOG_ERROR_AT(function, ...) KELVRA_LOG_AT(spdlog::level::err, function, __VA_ARGS__)
