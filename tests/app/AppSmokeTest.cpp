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

TEST(AppSmoke, ProgramStartsOffscreenFinishesLaunchingAndKeepsRunning) {
    testsupport::TempDir home;
    const QString root = QString::fromStdString(home.path().string());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/MacOS/Kelvra Virezar"), {});
    ASSERT_TRUE(process.waitForStarted(10000));

    // The end of the launch writes the machine line to the shared log.
    QFile log(root + "/data/" KELVRA_BUNDLE_ID "/Logs/" KELVRA_BUNDLE_ID ".log");
    QByteArray text;
    for (QDeadlineTimer deadline(10000);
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
    process.kill();
    process.waitForFinished(5000);
}
