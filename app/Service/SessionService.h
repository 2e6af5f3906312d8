#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Service/SessionEvent.h"
#include "Util/NetworkUtil.h"
#include "platform/dispatch/Queue.h"

namespace app {

// Groups the user's actions into usage sessions and posts each event at once, as one usage row, to
// the events table of the endpoint named by the bundle settings. A new session starts at launch and
// after more than 30 idle minutes. Rows of one service leave in the order they were recorded.
//
// Main thread only: addEvent() called from another thread hops to the main queue; createSession()
// and endSession() are called by the application delegate on the main thread.
class SessionService : public std::enable_shared_from_this<SessionService> {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr const char* tableName = "KcrEvent";

    SessionService(std::string userID, std::string parseTableName);

    // Starts a session (always) and returns the start check: whether the running copy lies where
    // the settings' "app_path" says.
    bool createSession();
    // Records and sends "Session:End". Without force: returns false at once, the row goes out later.
    // With force: sends on the calling thread and returns whether the endpoint took the row; blocks at
    // most for the synchronous request's time-out.
    bool endSession(bool force = false);
    void addEvent(const SessionEvent& event);
    // Posts a row on the session bus as the ".SendParse" notification of the crash reporter.
    void sendOneToHelper(const NetworkUtil::Row& event);

    const std::string& sessionID() const { return sessionID_; }
    std::optional<std::chrono::system_clock::time_point> lastActionTime() const { return lastActionTime_; }
    // Events recorded in the current session (a count, not a list that grows for the whole run).
    int64_t actionsTimes() const { return actionsTimes_; }
    int64_t preparedEventCount() const { return preparedEventCount_; }

    // The usage row of an event as it would be sent now.
    NetworkUtil::Row prepareToSend(const SessionEvent& event);

    // "OSX " and the first three numbers of a release text; 10.16 reads as "OSX 11.1".
    static std::string osVersionText(const std::string& release);
    // The first three numbers of a release text joined by "." ("6.1.0-18-amd64" gives "6.1.0"); a
    // missing number is 0.
    static std::string releaseVersion(const std::string& release);
    // 32 lower-case hexadecimal digits of the text's MD5 digest.
    static std::string getMD5(const std::string& string);

    // Seams for tests.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Where the running copy's executable lies (the process's own by default).
    static std::function<std::optional<std::string>()>& runningExecutablePath();

private:
    bool sendToParse(const SessionEvent& event, bool force = false);
    bool startCheck() const;
    static void logReply(const nlohmann::json& reply);

    std::string sessionID_;
    const std::string userID_;
    std::optional<std::chrono::system_clock::time_point> lastActionTime_;
    const std::string parseTableName_;
    int64_t actionsTimes_ = 0;
    int64_t preparedEventCount_ = 0;
    Clock clock_;
    platform::dispatch::QueuePtr sendQueue_;  // keeps the asynchronous rows in order
};

}  // namespace app
