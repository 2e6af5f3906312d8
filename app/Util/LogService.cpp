/*
 * Builds the process-wide logger: a rotating file sink plus an optional system-log sink, fed
 * directly or through a one-thread queue. The constructor writes a restart marker and a header
 * before any record. The destructor flushes before the pool can go away.
 */
#include "Util/LogService.h"

#include "KelvraVersion.h"
#include "Util/SharedRotatingFileSink.h"
#include "platform/foundation/KnownLocations.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/syslog_sink.h>

#include <syslog.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

// Timestamp with milliseconds, level, thread, source file basename, line, function, then the
// message.
constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e [%l] [%t] %s:%# %! - %v";

}  // namespace

std::string LogServiceConfigure::defaultLogPath() {
    const std::filesystem::path folder =
        std::filesystem::path(platform::foundation::KnownLocations::applicationSupport()) / KELVRA_BUNDLE_ID / "Logs";
    std::error_code ignored;
    // A folder that cannot be made leaves the file destination without a file; logging goes on.
    std::filesystem::create_directories(folder, ignored);
    return (folder / (std::string(KELVRA_BUNDLE_ID) + ".log")).string();
}

LogServiceConfigure::LogServiceConfigure(const Options& options) : logPath(options.logPath) {
    std::error_code ignored;
    // Measured before the sink is created; a missing file reports an error and counts as a fresh
    // start.
    const bool continuing = std::filesystem::file_size(logPath, ignored) > 0 && !ignored;
    auto file = std::make_shared<SharedRotatingFileSink>(logPath, options.maxFileSize, options.maxFiles);
    std::vector<spdlog::sink_ptr> sinks{file};
    if (options.systemLog) {
        sinks.push_back(std::make_shared<spdlog::sinks::syslog_sink_mt>(KELVRA_BUNDLE_ID, LOG_PID, LOG_USER, true));
    }
    if (options.asynchronous) {
        // A queue of 8192 messages served by one thread; under the block policy a full queue makes
        // the caller wait rather than drop lines.
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        // spdlog's async logger keeps only a weak reference to its pool, so this member keeps the
        // pool alive.
        threadPool_ = pool;
        log = std::make_shared<spdlog::async_logger>("app", sinks.begin(), sinks.end(), pool,
                                                     spdlog::async_overflow_policy::block);
    } else {
        log = std::make_shared<spdlog::logger>("app", sinks.begin(), sinks.end());
    }
    log->set_pattern(kPattern);
    log->set_level(spdlog::level::debug);
    // Every record that passes the debug level is flushed at once.
    log->flush_on(spdlog::level::debug);
    // The marker separates this run from the previous run's lines; it and the header come first.
    if (continuing) file->writeRaw(kRelaunchMarker);
    file->writeRaw(std::string("Kelvra Virezar ") + KELVRA_VERSION_STRING + " (" + KELVRA_BUNDLE_ID + "), process " +
                   std::to_string(::getpid()));
}

LogServiceConfigure::~LogServiceConfigure() {
    // Drains the queue before the pool's thread is joined.
    if (log) log->flush();
    log.reset();
}

LogServiceConfigure& LogService() {
    // The function-local static is built once, even when the first calls come from several threads
    // at the same time.
    static LogServiceConfigure instance(LogServiceConfigure::Options{LogServiceConfigure::defaultLogPath()});
    return instance;
}
