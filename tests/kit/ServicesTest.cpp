/*
 * Tests the kit services that reach outside the process: Workspace URL opening and file reveal,
 * Appearance's desktop-portal tracking, the dialog file chooser, tray icon creation, hover
 * tracking and GIF playback. ScopedService installs a recording fake for one test's scope, so
 * nothing real is opened. FakeBusService plays the D-Bus peers on the session bus, and tests that
 * need it skip when it cannot start. Asynchronous results are awaited with QTest::qWaitFor, which
 * keeps the Qt event loop running so callbacks and timers can fire.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDBusVariant>
#include <QDialog>
#include <QEnterEvent>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <optional>

#include "FakeBusService.h"
#include "KelvraVersion.h"
#include "TempDir.h"
#include "kit/Appearance.h"
#include "kit/FileChooser.h"
#include "kit/GifView.h"
#include "kit/HoverTracker.h"
#include "kit/TrayIcon.h"
#include "kit/UrlOpener.h"
#include "kit/Workspace.h"

namespace {

// The well-known bus name that Workspace calls to show items in a file manager.
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

struct RevealResult {
    std::optional<bool> tookRequest;
};

}  // namespace

TEST(Workspace, OpensOnlyWebMailAndFileUrls) {
    auto recorder = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> guard(recorder);
    struct Case {
        const char* url;
        bool opened;
    };
    // Only http, https, mailto and file are opened, matched without regard to case, as the
    // uppercase HTTPS case shows. Every other scheme, and an empty URL, returns false and never
    // reaches the opener.
    for (const auto& c : std::vector<Case>{{"https://example.org/help", true},
                                           {"http://example.org", true},
                                           {"mailto:support@example.org", true},
                                           {"file:///tmp/report.txt", true},
                                           {"HTTPS://example.org", true},
                                           {"javascript:alert(1)", false},
                                           {"x-custom:run?cmd=rm", false},
                                           {"ftp://example.org/file", false},
                                           {"", false}}) {
        SCOPED_TRACE(c.url);
        // Cleared for each case, so the size check counts only this case's open.
        recorder->opened.clear();
        EXPECT_EQ(kit::Workspace::shared().openURL(QUrl(QString::fromLatin1(c.url))), c.opened);
        EXPECT_EQ(recorder->opened.size(), c.opened ? 1u : 0u);
    }
}

TEST(Workspace, RevealSendsFileUrisToTheFileManagerWithoutAShell) {
    testsupport::TempDir dir;
    // The file name holds a semicolon and a command. If the path ever reached a shell, a file
    // named pwned would appear in the current directory.
    const auto victim = dir.write("a;touch pwned", "x");
    FakeBusService fileManager(kFileManager, "/org/freedesktop/FileManager1", [](const QDBusMessage&) { return QVariantList{}; });
    if (!fileManager.startAndWait()) {
        GTEST_SKIP() << "no session bus";
    }
    auto recorder = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> guard(recorder);
    std::optional<bool> took;
    const auto cwd = std::filesystem::current_path();
    // The current directory is moved into the temp dir so that a shell-run command would create
    // its file where the last check looks. It is restored after the wait.
    std::filesystem::current_path(dir.path());
    kit::Workspace::shared().activateFileViewerSelecting({QString::fromStdString(victim.string())}, [&](bool ok) { took = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return took.has_value(); }, 5000));
    std::filesystem::current_path(cwd);

    // True means the file manager took the request, and the opener fallback must not also run.
    EXPECT_TRUE(*took);
    EXPECT_TRUE(recorder->opened.empty());
    const auto calls = fileManager.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].member(), "ShowItems");
    // The first argument of ShowItems is a list of file URIs. Converting it back to a local path
    // must give the exact path, semicolon included.
    const QStringList uris = calls[0].arguments().at(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(QUrl(uris[0]).toLocalFile().toStdString(), victim.string());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(Workspace, RevealFallsBackToOpeningTheFolderWhenNoFileManagerAnswers) {
    testsupport::TempDir dir;
    const auto file = dir.write("inner/report.txt", "x");
    auto recorder = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> guard(recorder);
    // No bus service is started here, so the shortened wait expires and the fallback runs. The
    // timeout stays set on the shared Workspace for later tests.
    kit::Workspace::shared().setRevealTimeout(std::chrono::milliseconds(200));
    std::optional<bool> took;
    kit::Workspace::shared().activateFileViewerSelecting({QString::fromStdString(file.string())}, [&](bool ok) { took = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return took.has_value(); }, 5000));
    EXPECT_FALSE(*took);
    ASSERT_EQ(recorder->opened.size(), 1u);
    // The fallback opens the file's parent folder rather than the file itself.
    EXPECT_EQ(recorder->opened[0], QUrl::fromLocalFile(QString::fromStdString((dir.path() / "inner").string())));
}

TEST(Appearance, AutomaticFollowsThePortalAndItsChangeSignal) {
    FakeBusService portal("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", [](const QDBusMessage& call) {
        const QString key = call.arguments().value(1).toString();
        // Answers 1 for color-scheme and 0 for every other key that is read, contrast included.
        const uint value = key == "color-scheme" ? 1u : 0u;  // prefer dark, normal contrast
        // Settings.Read answers a variant holding a variant.
        return QVariantList{QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))};
    });
    if (!portal.startAndWait()) {
        GTEST_SKIP() << "no session bus";
    }
    auto& appearance = kit::Appearance::shared();
    // Setting Light first makes the switch to Automatic a real change, so the portal is consulted.
    appearance.setMode(kit::AppearanceMode::Light);
    EXPECT_FALSE(appearance.isDarkMode());
    int changes = 0;
    QObject::connect(&appearance, &kit::Appearance::changed, [&] { ++changes; });
    appearance.setMode(kit::AppearanceMode::Automatic);
    // Automatic mode reads color-scheme from the portal, and a value of 1 means dark.
    EXPECT_EQ(appearance.portalColorScheme(), 1);
    EXPECT_TRUE(appearance.isDarkMode());
    EXPECT_EQ(appearance.effectiveAppearance(), kit::SystemAppearance::dark);

    const int before = changes;
    // Contrast 1 while the scheme is still dark must give dark high contrast and fire changed at
    // least once.
    portal.emitSignal("org.freedesktop.portal.Settings", "SettingChanged",
                      {"org.freedesktop.appearance", "contrast", QVariant::fromValue(QDBusVariant(1u))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > before; }, 5000));
    EXPECT_EQ(appearance.effectiveAppearance(), kit::SystemAppearance::darkHighContrast);
    portal.emitSignal("org.freedesktop.portal.Settings", "SettingChanged",
                      {"org.freedesktop.appearance", "color-scheme", QVariant::fromValue(QDBusVariant(2u))});
    // Color-scheme 2 is not dark, so with contrast still at 1 the result is light high contrast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !appearance.isDarkMode(); }, 5000));
    EXPECT_EQ(appearance.effectiveAppearance(), kit::SystemAppearance::lightHighContrast);
    appearance.setMode(kit::AppearanceMode::Dark);  // a forced theme wins over the desktop
    EXPECT_TRUE(appearance.isDarkMode());
    // Leaves the shared Appearance in Light, so later tests do not follow the fake portal.
    appearance.setMode(kit::AppearanceMode::Light);
}

TEST(DialogFileChooser, CompletesOnceWithTheChoiceOrEmptyOnCancel) {
    testsupport::TempDir dir;
    const auto file = dir.write("pick.txt", "x");
    // Cancel runs first, then accept, each with a fresh chooser, to check that the callback fires
    // exactly once per choice.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        kit::FileChooserOptions options;
        options.directory = QString::fromStdString(dir.path().string());
        int calls = 0;
        // A sentinel value, so an untouched result can be told apart from the empty list a cancel
        // must deliver.
        QStringList chosen{"untouched"};
        kit::DialogFileChooser chooser;
        chooser.choose(options, [&](QStringList paths) {
            ++calls;
            chosen = paths;
        });
        QFileDialog* dialog = nullptr;
        // With no window given, the dialog opens as a top level, so it is searched for among the
        // visible top-level widgets.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (auto* w : QApplication::topLevelWidgets())
                if ((dialog = qobject_cast<QFileDialog*>(w)) && w->isVisible()) return true;
            return false;
        }, 3000));
        if (accept) {
            dialog->selectFile(QString::fromStdString(file.string()));
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        // The short wait lets a queued completion arrive; calls must then be exactly 1.
        QTest::qWait(10);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(chosen, accept ? QStringList{QString::fromStdString(file.string())} : QStringList{});
    }
}

TEST(DialogFileChooser, FilesAndFoldersTogetherTakeAFolderOrALinkAsItIs) {
    testsupport::TempDir dir;
    dir.write("target/inside.txt", "x");
    const std::filesystem::path folder = dir.path() / "target";
    const std::filesystem::path link = dir.path() / "link";
    // The link points at the folder, so both picks are the same folder, once directly and once
    // through a symlink.
    std::filesystem::create_directory_symlink(folder, link);
    for (const auto& pick : {folder, link}) {
        SCOPED_TRACE(pick.string());
        QWidget window;
        window.show();
        kit::FileChooserOptions options;
        options.directory = QString::fromStdString(dir.path().string());
        options.canChooseFiles = true;
        options.canChooseDirectories = true;
        options.allowsMultipleSelection = true;
        // Because a window is given, the dialog is made as its child and is window-modal, so
        // findChild finds it at once.
        options.window = &window;
        QStringList chosen;
        int calls = 0;
        kit::DialogFileChooser chooser;
        chooser.choose(options, [&](QStringList paths) {
            ++calls;
            chosen = paths;
        });
        QFileDialog* dialog = window.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr) << "made on the given window";
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // With symlinks left unresolved, choosing the link returns the link's own path.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontResolveSymlinks));
        const QString path = QString::fromStdString(pick.string());
        // selectFile is retried on each poll until a visible view holds a selection, since the
        // directory listing loads asynchronously.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog->selectFile(path);
            for (auto* list : dialog->findChildren<QAbstractItemView*>()) {
                if (list->isVisible() && list->selectionModel() && list->selectionModel()->hasSelection()) return true;
            }
            return false;
        }, 3000));
        static_cast<QDialog*>(dialog)->accept();
        QTest::qWait(10);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(chosen, QStringList{path}) << "Open takes the folder instead of entering it";
    }
}

TEST(TrayIcon, MadeThroughTheInjectedFactory) {
    auto factory = std::make_shared<kit::FakeTrayIconFactory>();
    kit::ScopedService<kit::TrayIconFactory> guard(factory);
    // make goes through the installed factory, so the fake records the icon and the test can drive
    // it directly.
    auto icon = kit::TrayIcon::make();
    ASSERT_EQ(factory->made.size(), 1u);
    int clicks = 0;
    icon->onActivated = [&] { ++clicks; };
    icon->setToolTip("Kelvra");
    icon->setVisible(true);
    // Clicking the fake stands in for the platform activating the icon; it must reach onActivated
    // once.
    factory->made[0]->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(factory->made[0]->toolTip, "Kelvra");
    EXPECT_TRUE(icon->isVisible());
}

TEST(HoverTracker, EnterAndLeaveSwitchCursorAndCallOnce) {
    QWidget widget;
    int entered = 0;
    int left = 0;
    auto* tracker = kit::HoverTracker::attach(&widget, [&] { ++entered; }, [&] { ++left; });
    // Two enters come before one leave; the tracker's inside state keeps the second enter from
    // calling again.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &enter);
    QApplication::sendEvent(&widget, &enter);  // a repeated enter is not a second hover
    EXPECT_TRUE(tracker->isInside());
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
}

TEST(GifView, PlaysTheAskedNumberOfLoopsThenRestsOnTheLastFrame) {
    struct Case {
        const char* file;
        int loops;
    };
    // The two fixture files differ in their own loop setting, yet each must play exactly the loop
    // count set here.
    for (const auto& c : std::vector<Case>{{"three-frames-forever.gif", 2}, {"three-frames-once.gif", 3}}) {
        SCOPED_TRACE(c.file);
        kit::GifView view;
        ASSERT_TRUE(view.setGifFile(QStringLiteral(KELVRA_SOURCE_DIR "/tests/fixtures/kit/") + c.file));
        EXPECT_EQ(view.frameCount(), 3);
        view.setLoopCount(c.loops);
        int finished = 0;
        view.onFinished = [&] { ++finished; };
        view.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 5000));
        // The extra wait would catch a second onFinished or further frames after the end.
        QTest::qWait(100);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(view.loopsCompleted(), c.loops);
        EXPECT_FALSE(view.isPlaying());
        // Frame 2 is the last of three, where playback must rest.
        EXPECT_EQ(view.currentFrame(), 2);
    }
    kit::GifView broken;
    // A file that is not a GIF and an unknown name both fail to load and return false.
    EXPECT_FALSE(broken.setGifFile(QStringLiteral(KELVRA_SOURCE_DIR "/tests/fixtures/kit/make-gifs.py")));
    EXPECT_FALSE(broken.setGifNamed("NoSuchAnimation"));
}
