#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "Controller/MainStoryboard.h"
#include "KelvraVersion.h"
#include "TempDir.h"
#include "View/Window/MainWindow.h"
#include "kit/Builder.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/Util/LoopbackServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>

TEST(AppSmoke, MainWindowShowsWithItsTitle) {
    registerMainStoryboard();
    std::unique_ptr<QWidget> window(kit::Builder::shared().instantiateView(QStringLiteral("MainWindow")));
    ASSERT_NE(qobject_cast<MainWindow*>(window.get()), nullptr);
    window->show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvra Virezar"));
    EXPECT_EQ(window->minimumSize(), QSize(980, 640));
}

TEST(AppSmoke, BundleHoldsProgramsAndInfoPlist) {
    const QString contents = QStringLiteral(KELVRA_BUNDLE_DIR "/Contents");
    QFile plist(contents + "/Info.plist");
    ASSERT_TRUE(plist.open(QIODevice::ReadOnly));
    const QByteArray text = plist.readAll();
    EXPECT_TRUE(text.contains("<string>com.kelvra.KelvraZadiror</string>"));
    EXPECT_TRUE(text.contains("<key>Host Bundle Identifier</key>"));
    EXPECT_TRUE(text.contains("<key>File Name</key>"));
    EXPECT_TRUE(QFile::exists(contents + "/MacOS/Kelvra Virezar"));
    EXPECT_TRUE(QFile::exists(
        contents + "/Library/LoginItems/Kelvra Virezar Menu.app/Contents/MacOS/Kelvra Virezar Menu"));
    EXPECT_TRUE(QFile::exists(contents + "/Frameworks/libKelvraFramework.so"));
}

namespace {

// A child run of the program in a temporary home: the usage endpoint is a loopback server (no row
// leaves the machine), the menu-bar application was switched off before (so the start-up check
// neither registers a login item nor launches the tray), and URLs go through a runtime folder of the
// test's own.
class ChildHome {
public:
    ChildHome() {
        QDir().mkpath(root + "/config");
        QDir().mkpath(root + "/run");
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        using platform::foundation::PropertyList;
        const std::string settings = (home_.path() / "settings.plist").string();
        valid = PropertyList(PropertyList::Dictionary{{"parse_link", PropertyList(server.base() + "/parse")}})
                    .writeFile(settings, PropertyList::Format::Xml) &&
                PropertyList(PropertyList::Dictionary{{"launchAtStartup", PropertyList(false)}})
                    .writeFile((root + "/config/" KELVRA_BUNDLE_ID ".plist").toStdString(), PropertyList::Format::Xml);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        // A routed scan must walk the temporary home, never the machine's own.
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + "/run");
        env.insert(QStringLiteral("KELVRA_SETTINGS"), QString::fromStdString(settings));
    }
    void start(QProcess& process, const QStringList& arguments = {}) const {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/MacOS/Kelvra Virezar"), arguments);
    }
    // The shared log once it holds `line`, or as it stands after `milliseconds`.
    QByteArray waitForLog(const QByteArray& line, int milliseconds) const {
        QFile log(root + "/data/" KELVRA_BUNDLE_ID "/Logs/" KELVRA_BUNDLE_ID ".log");
        QByteArray text;
        for (QDeadlineTimer deadline(milliseconds); !text.contains(line) && !deadline.hasExpired();
             QThread::msleep(20)) {
            if (log.open(QIODevice::ReadOnly)) {
                text = log.readAll();
                log.close();
            }
        }
        return text;
    }
    std::vector<std::string> events() {
        std::vector<std::string> names;
        for (const auto& request : server.requests()) {
            const auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event")) names.push_back(row["event"]);
        }
        return names;
    }

private:
    testsupport::TempDir home_;

public:
    const QString root = QString::fromStdString(home_.path().string());
    LoopbackServer server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool valid = false;
};

// A sanitizer report in the program's error output. The report of a fault on another thread during
// the exit can lose the race with the exit itself, which then leaves the exit code at 0.
bool hasSanitizerReport(const QByteArray& errors) {
    return errors.contains("runtime error:") || errors.contains("ERROR: AddressSanitizer");
}

}  // namespace

TEST(AppSmoke, ProgramStartsOffscreenRunsItsSessionAndEndsItOnceAtSigterm) {
    ChildHome home;
    ASSERT_TRUE(home.valid);
    QProcess process;
    home.start(process);
    ASSERT_TRUE(process.waitForStarted(10000));

    // The end of the launch writes the machine line to the shared log; a sanitizer build on a loaded
    // machine can take many seconds to get there.
    const QByteArray text = home.waitForLog("applicationDidFinishLaunching(_:) - ", 60000);
    EXPECT_TRUE(text.contains("applicationDidFinishLaunching(_:) - ")) << text.constData();
    // A program that fails to start its window exits at once; one that runs waits for events.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().constData();
    ASSERT_TRUE(home.server.waitForRequests(1));

    process.terminate();  // SIGTERM, as a session end or `kill` sends it
    ASSERT_TRUE(process.waitForFinished(15000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << errors.constData();
    EXPECT_FALSE(hasSanitizerReport(errors)) << errors.constData();
    const auto events = home.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Session:Start"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Session:End"), 1);
    EXPECT_FALSE(QFile::exists(home.root + "/config/autostart")) << "no login item while switched off";
}

TEST(AppSmoke, ALaterStartHandsItsUrlToTheRunningProgramAndEnds) {
    ChildHome home;
    ASSERT_TRUE(home.valid);
    QProcess first;
    home.start(first);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(home.waitForLog("applicationDidFinishLaunching(_:) - ", 60000).contains("applicationDidFinishLaunching"));

    QProcess second;
    home.start(second, {QStringLiteral("kelvra://run?vantorscan")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray text = home.waitForLog("router(query:) - query: vantorscan, 0", 30000);
    EXPECT_TRUE(text.contains("router(query:) - query: vantorscan, 0")) << text.constData();
    // The routed query starts the system junk scan; the quit below comes while it runs (or just after).
    EXPECT_TRUE(home.waitForLog("startScan: VantorScan from Helper", 30000).contains("startScan: VantorScan from Helper"));
    EXPECT_EQ(first.state(), QProcess::Running) << "the first program goes on";

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(15000));
    const QByteArray errors = first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << errors.constData();
    EXPECT_FALSE(hasSanitizerReport(errors)) << errors.constData();
    EXPECT_FALSE(QFile::exists(home.root + "/run/com.kelvra.KelvraZadiror.url")) << "the socket closes at quit";
}
