/*
 * Groups usage events into sessions, turns each event into a usage row and sends it to the
 * configured endpoint. createSession() derives a session ID and sends "Session:Start". addEvent()
 * moves itself to the main thread. After more than 30 idle minutes it ends the session and starts
 * a new one, then sends the event. endSession() sends "Session:End" with the event count. Every
 * send goes through prepareToSend(), which adds the bundle, device, OS and time-zone fields, and
 * sendToParse(), which queues the row on a serial queue or, when forced, sends it synchronously.
 */
#include "Service/SessionService.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QString>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <sys/utsname.h>

#include "Service/SystemStatus/SystemInfo.h"
#include "Util/DistributedNotification.h"
#include "Util/LogService.h"
#include "Util/SettingInfo.h"
#include "engine/core/MD5.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"

namespace app {

namespace {

using platform::foundation::Bundle;

// A missing key gives the fallback text.
std::string infoTextOr(const Bundle& bundle, const char* key, const char* fallback) {
    return bundle.infoString(key).value_or(fallback);
}

std::string currentTimeZone() {
    // createDefault() hands over a zone the caller owns; the unique_ptr frees it after its ID is
    // read.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

// The shortest decimal form that reads back as the same double, always with a fraction.
std::string shortestDecimal(double value) {
    char buffer[64];
    // to_chars in fixed format with no precision writes the shortest digits that read back as the
    // same value. 1700000000.25 gives "1700000000.25", and 1700000000.0 gives "1700000000", which
    // becomes "1700000000.0". On an error the text is empty and ends as ".0".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

SessionService::SessionService(std::string userID, std::string parseTableName)
    : userID_(std::move(userID)),
      parseTableName_(std::move(parseTableName)),
      clock_([] { return std::chrono::system_clock::now(); }),
      sendQueue_(platform::dispatch::makeSerialQueue("com.kelvra.SessionService.send")) {}

std::function<std::optional<std::string>()>& SessionService::runningExecutablePath() {
    // The provider is a function-local static returned by reference, so a test can assign a
    // replacement that lasts for the rest of the process. It reads the /proc/self/exe link, and
    // any error gives no path.
    static std::function<std::optional<std::string>()> provider = []() -> std::optional<std::string> {
        std::error_code ec;
        const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::nullopt;
        return path.string();
    };
    return provider;
}

bool SessionService::startCheck() const {
    const auto path = runningExecutablePath()();
    if (!path) return false;
    // Without a path the check fails. An empty "app_path" setting matches any path, since finding
    // an empty text returns 0.
    return path->find(SettingInfo::getString("app_path")) != std::string::npos;
}

std::string SessionService::getMD5(const std::string& string) {
    std::string digest = kelvra::MD5(string);
    // Lower-cases each character of the digest text, whatever case MD5() returns.
    for (char& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digest;
}

bool SessionService::createSession() {
    const bool check = startCheck();
    const SessionEvent start("Session:Start", check ? "true" : "false");
    const double seconds =
        std::chrono::duration<double>(clock_().time_since_epoch()).count();
    // The ID hashes the user ID, the bundle identifier and the clock's seconds since the epoch. It
    // is set before the start row is prepared, so that row already carries the new ID.
    sessionID_ = getMD5(userID_ + "-" + Bundle::main().bundleIdentifier() + "-" + shortestDecimal(seconds));
    ++actionsTimes_;
    sendToParse(start);
    // lastActionTime_ is set only after the start row is handed off, so addEvent()'s idle check
    // counts from here.
    lastActionTime_ = clock_();
    return check;
}

bool SessionService::endSession(bool force) {
    // The end row reports the count before this event is counted; the count then grows by one for
    // the end event itself.
    const SessionEvent end("Session:End", std::to_string(actionsTimes_));
    ++actionsTimes_;
    return sendToParse(end, force);
}

void SessionService::addEvent(const SessionEvent& event) {
    // From another thread, the event is copied into a task on the main queue. The weak pointer
    // lets the task drop the event if the service is gone by then. This requires the service to be
    // owned by a shared_ptr, since weak_from_this() is otherwise empty.
    if (!platform::dispatch::isMainThread()) {
        platform::dispatch::mainQueue()->async([weak = weak_from_this(), event] {
            if (auto self = weak.lock()) self->addEvent(event);
        });
        return;
    }
    const auto now = clock_();
    // The test is strictly more than 30 minutes: 31 idle minutes start a new session, exactly 30
    // do not. Before the first createSession() there is no last action time, so nothing is ended.
    if (lastActionTime_ && now - *lastActionTime_ > std::chrono::minutes(30)) {
        endSession(false);
        createSession();
        // The counters are reset after createSession(), so its own increment is dropped and this
        // event counts as 1 in the new session.
        actionsTimes_ = 0;
        preparedEventCount_ = 0;
    }
    lastActionTime_ = now;
    ++actionsTimes_;
    sendToParse(event);
}

NetworkUtil::Row SessionService::prepareToSend(const SessionEvent& event) {
    // Bundle info is read afresh for each row. Each call counts in preparedEventCount_, whether or
    // not the row is then sent.
    const Bundle main = Bundle::main();
    const Bundle browser(platform::foundation::KnownLocations::rootPrefixed("/Applications/Safari.app"));
    NetworkUtil::Row row;
    row["event"] = event.event;
    row["eventInfo"] = event.eventInfo;
    row["eventInfo1"] = event.eventInfo1;
    row["eventInfo2"] = event.eventInfo2;
    row["eventInfo3"] = event.eventInfo3;
    row["eventTime"] = event.eventTime;
    row["text"] = event.text;
    row["sessionID"] = sessionID_;
    row["name"] = infoTextOr(main, "CFBundleExecutable", "Unkown");
    row["version"] = infoTextOr(main, "CFBundleShortVersionString", "Unkown");
    row["userID"] = userID_;
    row["device"] = System::model();
    row["os"] = "Mac OSX";
    row["browserVersion"] = infoTextOr(browser, "CFBundleShortVersionString", "Unknown");
    // The release text comes from the kernel through uname.
    row["osVersion"] = osVersionText(System::uname().release);
    row["userArea"] = currentTimeZone();
    row["OperationType"] = "MacOS";
    ++preparedEventCount_;
    return row;
}

void SessionService::logReply(const nlohmann::json& reply) {
    // An error reply logs "errorCode: error", with missing or non-text fields shown empty; any
    // other reply is logged whole.
    if (reply.is_object() && reply.contains("error")) {
        const auto text = [&](const char* key) {
            const auto found = reply.find(key);
            return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        LOG_DEBUG("{}: {}", text("errorCode"), text("error"));
    } else {
        LOG_DEBUG("{}", reply.dump());
    }
}

bool SessionService::sendToParse(const SessionEvent& event, bool force) {
    const auto row = prepareToSend(event);
    // writeJSON() yields nothing for a row that is not valid UTF-8, and the log then shows the
    // placeholder text.
    LOG_DEBUG("{}", NetworkUtil::writeJSON(nlohmann::json(row)).value_or("(a row that is not UTF-8)"));
    const std::string url = SettingInfo::getString("parse_link");
    const std::string applicationID = SettingInfo::getString("parse_application_id");
    // Rows go to the fixed tableName; parseTableName_ is used only by sendOneToHelper().
    if (!force) {
        // Asynchronous sends run on sendQueue_, a serial queue, so rows leave in the order queued.
        // The result here is always false.
        NetworkUtil::sendToParse(url, tableName, applicationID, row, logReply, sendQueue_);
        return false;
    }
    return NetworkUtil::sendToParseSynchronous(url, tableName, applicationID, row, logReply);
}

void SessionService::sendOneToHelper(const NetworkUtil::Row& event) {
    // The notification name is the crash reporter's bundle ID plus ".SendParse". The object is
    // this bundle's identifier, and the JSON text carries the row, parseTableName_ and the
    // endpoint link.
    const std::string name = SettingInfo::getString("crashReporter_bundleID") + ".SendParse";
    const nlohmann::json userInfo = {
        {"event", event}, {"table", parseTableName_}, {"link", SettingInfo::getString("parse_link")}};
    DistributedNotification::post(QString::fromStdString(name), QString::fromStdString(Bundle::main().bundleIdentifier()),
                                  QString::fromStdString(userInfo.dump()));
}

}  // namespace app
