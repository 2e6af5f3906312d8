/*
 * Drives SessionService against a local HTTP server and checks the JSON rows it posts.
 * SessionFixture writes a test bundle whose Setting.plist points parse_link at the server and sets
 * the executable-path hook. It also hands each service a clock that reads the fixture's own now
 * field, so tests advance time by editing that field. Rows are read back in arrival order through
 * rows(), which waits for a request count before parsing every body. Further tests cover the idle
 * split, forced synchronous ends, posting from worker threads, version texts and the D-Bus helper
 * notification.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QTest>

#include <thread>

#include "../Util/LoopbackServer.h"
#include "Service/SessionService.h"
#include "Service/SystemStatus/SystemInfo.h"
#include "TempDir.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"

using app::SessionEvent;
using app::SessionService;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.kelvra.KelvraZadiror</string>
<key>CFBundleExecutable</key><string>Kelvra Virezar</string>
<key>CFBundleShortVersionString</key><string>1.2.3</string>
</dict></plist>)";

// A bundle whose settings point at the loopback server, a fixture root without a browser, and a
// clock the test moves.
struct SessionFixture {
    testsupport::TempDir dir;
    LoopbackServer server;
    // Members are built in declaration order, so dir exists before its path is put in KELVRA_ROOT,
    // and server is listening before the constructor writes its base URL.
    testsupport::ScopedEnv root{"KELVRA_ROOT", dir.path().string()};
    // Fixed start 20000 days after the epoch, so each run sees the same times until a test moves
    // it.
    std::chrono::system_clock::time_point now{std::chrono::hours(24 * 20000)};

    explicit SessionFixture(const std::string& info = kInfo) {
        dir.write("Test.app/Contents/Info.plist", info);
        dir.write("Test.app/Contents/Resources/Setting.plist",
                  "<plist version=\"1.0\"><dict><key>parse_link</key><string>" + server.base() +
                      "/parse</string><key>parse_application_id</key><string>test-app-id</string>"
                      "<key>app_path</key><string>Kelvra Virezar.app</string>"
                      "<key>crashReporter_bundleID</key><string>com.kelvra.Crashpost</string></dict></plist>");
        platform::foundation::Bundle::setMainBundleRootForTesting((dir.path() / "Test.app").string());
        // The hook reports a path inside a bundle named like app_path, which makes createSession's
        // start check pass and eventInfo read true; the start-check test swaps it.
        SessionService::runningExecutablePath() = [] {
            return std::optional<std::string>("/opt/Kelvra Virezar.app/Contents/MacOS/Kelvra Virezar");
        };
    }
    ~SessionFixture() { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    std::shared_ptr<SessionService> makeService() {
        auto service = std::make_shared<SessionService>("MACHINE-ID", "KcrEvent");
        // The clock lambda points back at the fixture, so the fixture must outlive every use the
        // service makes of it.
        service->setClock([this] { return now; });
        return service;
    }
    // Uses EXPECT rather than ASSERT: on a timeout it still returns whatever did arrive, and
    // callers check the size before indexing.
    std::vector<json> rows(size_t count) {
        EXPECT_TRUE(server.waitForRequests(count));
        std::vector<json> result;
        for (const auto& request : server.requests()) result.push_back(json::parse(request.body));
        return result;
    }
};

// An empty string also passes, since find_first_not_of then finds nothing.
bool isLowerHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST(SessionService, StartRowCarriesTheSeventeenMembers) {
    SessionFixture f;
    auto service = f.makeService();
    EXPECT_TRUE(service->createSession());
    const auto rows = f.rows(1);
    ASSERT_EQ(rows.size(), 1u);
    const json& row = rows[0];
    EXPECT_EQ(row.size(), 17u);
    for (const auto& [key, value] : row.items()) EXPECT_TRUE(value.is_string()) << key;
    EXPECT_EQ(row["event"], "Session:Start");
    EXPECT_EQ(row["eventInfo"], "true");
    for (const char* key : {"eventInfo1", "eventInfo2", "eventInfo3", "text"}) EXPECT_EQ(row[key], "") << key;
    EXPECT_EQ(row["sessionID"].get<std::string>().size(), 32u);
    EXPECT_TRUE(isLowerHex(row["sessionID"]));
    EXPECT_EQ(row["sessionID"], service->sessionID());
    EXPECT_EQ(row["name"], "Kelvra Virezar");
    EXPECT_EQ(row["version"], "1.2.3");
    EXPECT_EQ(row["userID"], "MACHINE-ID");
    EXPECT_EQ(row["device"], app::System::model());
    EXPECT_EQ(row["os"], "Mac OSX");
    EXPECT_EQ(row["browserVersion"], "Unknown");
    EXPECT_EQ(row["osVersion"], SessionService::osVersionText(app::System::uname().release));
    EXPECT_FALSE(row["userArea"].get<std::string>().empty());
    EXPECT_EQ(row["OperationType"], "MacOS");
    // Twenty characters, matching the week-year layout with three-digit seconds that SessionEvent
    // produces.
    EXPECT_EQ(row["eventTime"].get<std::string>().size(), 20u);

    const auto request = f.server.requests().front();
    // The path joins the /parse prefix from parse_link, then classes, then the class name given to
    // the constructor.
    EXPECT_EQ(request.path, "/parse/classes/KcrEvent");
    EXPECT_EQ(request.header("X-Parse-Application-Id"), "test-app-id");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST(SessionService, MissingBundleValuesAndABrowserBundleFillTheRow) {
    // CFBundleExecutable is an integer and no version key exists, so both lookups miss and the
    // service substitutes its placeholder.
    SessionFixture f("<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><integer>1</integer></dict></plist>");
    // A Safari bundle under the fixture root supplies browserVersion; without it the row says
    // Unknown.
    f.dir.write("Applications/Safari.app/Contents/Info.plist",
                "<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key><string>17.2</string></dict></plist>");
    auto service = f.makeService();
    // prepareToSend only builds the row; nothing is posted.
    const auto row = service->prepareToSend(SessionEvent("Feedback:Open", "TopBar"));
    EXPECT_EQ(row.at("name"), "Unkown");
    EXPECT_EQ(row.at("version"), "Unkown");
    EXPECT_EQ(row.at("browserVersion"), "17.2");
    EXPECT_EQ(row.at("sessionID"), "");  // before any session
    EXPECT_EQ(row.at("eventInfo"), "TopBar");
}

TEST(SessionService, IdleSplitOnlyAfterMoreThanThirtyMinutesInOrder) {
    SessionFixture f;
    auto service = f.makeService();
    service->createSession();
    const std::string first = service->sessionID();
    // A gap of exactly thirty minutes stays in the same session.
    f.now += 30min;
    service->addEvent(SessionEvent("Privacy:Start"));
    // One second more splits: the service ends the old session and starts a new one before sending
    // this event under the new ID.
    f.now += 30min + 1s;
    service->addEvent(SessionEvent("Privacy:Clean", "12"));
    const std::string second = service->sessionID();
    EXPECT_NE(first, second);
    // An unforced end returns false, yet its row still reaches the server as the sixth request.
    EXPECT_FALSE(service->endSession());

    const auto rows = f.rows(6);
    ASSERT_EQ(rows.size(), 6u);
    struct Expected {
        const char* event;
        const char* info;
        const std::string& session;
    };
    const std::vector<Expected> expected = {{"Session:Start", "true", first}, {"Privacy:Start", "", first},
                                            {"Session:End", "2", first},      {"Session:Start", "true", second},
                                            {"Privacy:Clean", "12", second},  {"Session:End", "1", second}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["event"], expected[i].event);
        EXPECT_EQ(rows[i]["eventInfo"], expected[i].info);
        EXPECT_EQ(rows[i]["sessionID"], expected[i].session);
    }
}

TEST(SessionService, NoSplitBeforeASessionOrWhenTheClockWentBack) {
    SessionFixture f;
    auto service = f.makeService();
    service->addEvent(SessionEvent("Early:Event"));
    service->createSession();
    // A negative gap is never treated as idle time, so Late:Event stays in the current session.
    f.now -= 2h;
    service->addEvent(SessionEvent("Late:Event"));
    const auto rows = f.rows(3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["sessionID"], "");
    EXPECT_EQ(rows[1]["event"], "Session:Start");
    EXPECT_EQ(rows[2]["event"], "Late:Event");
    EXPECT_EQ(rows[2]["sessionID"], rows[1]["sessionID"]);
    // actionsTimes counts all three sent rows, the Session:Start one included.
    EXPECT_EQ(service->actionsTimes(), 3);
}

TEST(SessionService, ForcedEndSendsOnTheCallingThreadWithinTheTimeOut) {
    SessionFixture f;
    auto service = f.makeService();
    // With no session started, the forced end row carries eventInfo 0 and is sent before
    // endSession returns.
    EXPECT_TRUE(service->endSession(true));
    EXPECT_EQ(f.server.requests().size(), 1u);  // already there when it returned
    EXPECT_EQ(json::parse(f.server.requests().front().body)["eventInfo"], "0");

    // The 300 ms limit against a reply held back for 20 s makes the forced send give up, so
    // endSession reports false well before the server answers.
    app::NetworkUtil::timeouts().parseSynchronous = 300ms;
    f.server.setReply({201, "{}", "application/json", "", 20s});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(service->endSession(true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(SessionService, StartCheckFailsOutsideTheExpectedPlaceButTheSessionStarts) {
    SessionFixture f;
    // One path outside the expected bundle, and one case where the path cannot be found at all.
    for (const auto& path : {std::optional<std::string>("/tmp/copy/Kelvra Virezar"), std::optional<std::string>()}) {
        SessionService::runningExecutablePath() = [path] { return path; };
        auto service = f.makeService();
        EXPECT_FALSE(service->createSession());
        EXPECT_EQ(service->sessionID().size(), 32u);
        f.now += 1s;
    }
    const auto rows = f.rows(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["eventInfo"], "false");
    EXPECT_NE(rows[0]["sessionID"], rows[1]["sessionID"]);  // the session text holds the time
}

TEST(SessionService, EventsFromOtherThreadsHopToTheMainQueue) {
    SessionFixture f;
    auto service = f.makeService();
    // join makes sure addEvent has returned before the count is checked, so the zero below shows
    // the work was queued rather than done on the worker thread.
    std::thread([&] { service->addEvent(SessionEvent("Worker:Event")); }).join();
    EXPECT_EQ(service->actionsTimes(), 0);  // nothing happens until the main queue runs
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return service->actionsTimes() == 1; }, 5s));
    const auto rows = f.rows(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["event"], "Worker:Event");
}

TEST(SessionService, TextsOfVersionsAndDigests) {
    struct Case {
        const char* release;
        const char* text;
    };
    // Releases are padded to three parts, trailing non-numeric text is dropped, an empty release
    // reads as 0.0.0, and 10.16.x maps to 11.1.
    for (const auto& c : {Case{"13.0", "OSX 13.0.0"}, Case{"10.16.5", "OSX 11.1"}, Case{"10.15.7", "OSX 10.15.7"},
                          Case{"6.1.0-18-amd64", "OSX 6.1.0"}, Case{"", "OSX 0.0.0"}}) {
        SCOPED_TRACE(c.release);
        EXPECT_EQ(SessionService::osVersionText(c.release), c.text);
    }
    EXPECT_EQ(SessionService::getMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(SessionService, HelperNotificationGoesOutOnTheSessionBus) {
    SessionFixture f;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    // The receiver deletes itself when the matching signal arrives, and QPointer then reads null,
    // which is what the wait below watches for.
    QPointer<QObject> receiver = new QObject;
    // Matches the notification name and the sender's identifier; the slot runs once it arrives.
    ASSERT_TRUE(bus.connect(QString(), QStringLiteral("/com/kelvra/DistributedNotification"),
                            QStringLiteral("com.kelvra.DistributedNotification"), QStringLiteral("Post"),
                            {QStringLiteral("com.kelvra.Crashpost.SendParse"), QStringLiteral("com.kelvra.KelvraZadiror")},
                            QString(), receiver, SLOT(deleteLater())));
    auto service = f.makeService();
    // The expected notification name joins crashReporter_bundleID from Setting.plist with
    // .SendParse; the second argument is the app's CFBundleIdentifier.
    service->sendOneToHelper({{"event", "X:Y"}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.isNull(); }, 5000));
}
