/*
 * Keeps the engine's log file under the application-support folder and appends records to it off
 * the caller's thread. The constructor makes the folder and an empty file once. log() queues
 * append() on the serial queue, which opens, writes and closes the file for each record. append()
 * reads logPath_ under the mutex only when it runs, so a setLogPath() call also redirects records
 * queued before it. flush() waits for the queue to drain.
 */
#include "engine/core/LogService.h"

#include <fcntl.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "KelvraVersion.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"

namespace kelvra {

using platform::foundation::URL;

std::optional<LogService::LogLevel> LogService::levelFromRawValue(const std::string& rawValue) {
    if (rawValue == "Debug") return LogLevel::Debug;
    if (rawValue == "Info") return LogLevel::Info;
    return std::nullopt;
}

std::string LogService::rawValue(LogLevel level) { return level == LogLevel::Debug ? "Debug" : "Info"; }

LogService& LogService::shard() {
    // Because this instance is never deleted, its destructor, and the flush in it, never runs for
    // the shared log.
    static LogService* log = new LogService();  // lives until the process ends
    return *log;
}

LogService::LogService() {
    std::string identifier = platform::foundation::Bundle::main().bundleIdentifier();
    // An empty bundle identifier would give a folder and file named only by the suffix, so the
    // build's identifier replaces it.
    if (identifier.empty()) identifier = KELVRA_BUNDLE_ID;
    std::filesystem::path folder = std::filesystem::path(platform::foundation::KnownLocations::applicationSupport()) /
                                   identifier;
    std::error_code error;
    // The error-code overloads never throw; if the folder cannot be made, open below fails and
    // every append returns without writing.
    if (!std::filesystem::exists(folder, error)) std::filesystem::create_directories(folder, error);
    std::filesystem::path file = folder / (identifier + "FrameworkLog.txt");
    if (!std::filesystem::exists(file, error)) {
        // O_EXCL leaves a file that appeared after the exists check untouched instead of
        // truncating it; nothing is written here.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    logPath_ = URL::fileURL(file.string(), false);
    serialQueue_ = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
}

LogService::~LogService() { flush(); }

URL LogService::logPath() const {
    std::lock_guard lock(mutex_);
    return logPath_;
}

void LogService::setLogPath(const URL& path) {
    std::lock_guard lock(mutex_);
    logPath_ = path;
}

std::string LogService::dateToString(const std::string& dateFormat) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(dateFormat), icu::Locale("zh_CN"), status);
    // A failed formatter gives an empty date, so records then begin "<:Info>:".
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    formatter.format(icu::Calendar::getNow(), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

void LogService::append(LogLevel level, std::string txt) {
    // For example, log(Info, "scan done") appends "<" + current time + ":Info>:scan done" and a
    // line feed.
    std::string record = "<" + dateToString() + (level == LogLevel::Info ? ":Info>:" : ":Debug>:") + txt + "\n";
    std::string path = logPath().path();
    // Never creates the file: a log that was removed stays removed until the next start.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    const char* data = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop advances past what was written and
        // retries the rest.
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;  // a full disk loses the rest of the record; callers are never told
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

void LogService::log(LogLevel level, std::string txt) {
    // The text is moved into the task, so the caller's string is not kept. The task captures this,
    // so the service must outlive its queued records. Run failures are discarded.
    serialQueue_->globalThrowFailSafetyRun([this, level, txt = std::move(txt)]() mutable { append(level, std::move(txt)); },
                                           [](threadloom::SerialGCDService::THREADRUNERROR) {});
}

void LogService::logDict(LogLevel level, const std::map<std::string, std::string>& txt) {
    std::string message;
    // Each pair gets a leading and a trailing line feed, so {a:1, b:2} gives "\na:1\n\nb:2\n".
    for (const auto& [key, value] : txt) message += "\n" + key + ":" + value + "\n";
    log(level, std::move(message));
}

// An empty task run synchronously on the serial queue can only finish after every task queued
// before it.
void LogService::flush() { serialQueue_->syncVariableSafetyRun([] {}, true); }

}  // namespace kelvra
