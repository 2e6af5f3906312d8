#include <gtest/gtest.h>

#include <QApplication>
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

TEST(AppSmoke, ProgramStartsOffscreenRunsItsSessionAndEndsItOnceAtSigterm) {
    testsupport::TempDir home;
    const QString root = QString::fromStdString(home.path().string());
    // No usage row leaves the machine: the settings point the endpoint at a loopback server.
    LoopbackServer server;
    const std::string settings = (home.path() / "settings.plist").string();
    ASSERT_TRUE(platform::foundation::PropertyList(
                    platform::foundation::PropertyList::Dictionary{
                        {"parse_link", platform::foundation::PropertyList(server.base() + "/parse")}})
                    .writeFile(settings, platform::foundation::PropertyList::Format::Xml));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
    env.insert(QStringLiteral("KELVRA_SETTINGS"), QString::fromStdString(settings));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/MacOS/Kelvra Virezar"), {});
    ASSERT_TRUE(process.waitForStarted(10000));

    // The end of the launch writes the machine line to the shared log.
    QFile log(root + "/data/" KELVRA_BUNDLE_ID "/Logs/" KELVRA_BUNDLE_ID ".log");
    QByteArray text;
    // A sanitizer build on a loaded machine can take many seconds to get there.
    for (QDeadlineTimer deadline(60000);
         !text.contains("applicationDidFinishLaunching(_:) - ") && !deadline.hasExpired();
         QThread::msleep(20)) {
        if (log.open(QIODevice::ReadOnly)) {
            text = log.readAll();
            log.close();
        }
    }
    EXPECT_TRUE(text.contains("applicationDidFinishLaunching(_:) - ")) << text.constData();
    // A program that fails to start its window exits at once; one that runs waits for events.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().constData();
    ASSERT_TRUE(server.waitForRequests(1));

    process.terminate();  // SIGTERM, as a session end or `kill` sends it
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    std::vector<std::string> events;
    for (const auto& request : server.requests()) {
        const auto row = nlohmann::json::parse(request.body, nullptr, false);
        if (row.is_object() && row.contains("event")) events.push_back(row["event"]);
    }
    EXPECT_EQ(std::count(events.begin(), events.end(), "Session:Start"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Session:End"), 1);
}
