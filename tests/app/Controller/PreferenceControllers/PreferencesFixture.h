/*
 * Sets up a self-contained world for the preference tests. A bundle is built in a temporary
 * folder, environment variables move home, config, data and settings there, and a loopback server
 * receives the usage rows. Fakes replace MenuService's process table, launcher and notifier and
 * only count what they are asked. SetUp and TearDown save and restore the shared service hooks and
 * static settings so tests do not leak into each other. Tests call openWindow before touching any
 * pane, pump or pumpUntil after actions that post work, and rows to collect the usage rows sent so
 * far.
 */
#pragma once

#include "../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "Controller/PreferenceControllers/PreferenceTabViewController.h"
#include "Controller/PreferenceControllers/PreferenceViewController.h"
#include "Controller/PreferenceControllers/PreferenceWindowController.h"
#include "Controller/PreferenceControllers/UninstallerPreferenceViewController.h"
#include "KelvraVersion.h"
#include "ScreenGrab.h"
#include "Service/MenuService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "TempDir.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/UIInfo.h"
#include "kit/Builder.h"
#include "kit/Image.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The preferences over the shipped resources in a bundle of the test's own (its Info.plist, and
// English texts the test may replace), settings and autostart entries in a temporary folder, usage
// rows to a loopback server and the menu-bar application's process table, launch and stop faked.
class PreferencesTest : public ::testing::Test {
public:
    // One usage row as the server received it, compared on event name and info text.
    struct Row {
        std::string event;
        std::string eventInfo;
        bool operator==(const Row& other) const {
            return event == other.event && eventInfo == other.eventInfo;
        }
    };

protected:
    using PL = platform::foundation::PropertyList;
    using Application = platform::foundation::RunningApplications::Application;

    void SetUp() override {
        makeBundle("Kelvra Virezar");
        // The settings file points parse_link at the loopback server, which is how the tests see
        // the usage rows. KELVRA_SETTINGS already names this file, because members are built
        // before SetUp runs.
        PL settings(PL::Dictionary{{"parse_link", PL(server_.base() + "/parse")}});
        ASSERT_TRUE(settings.writeFile((temp_.path() / "settings.plist").string(), PL::Format::Xml));
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        AppDelegate::sessionService = std::make_shared<app::SessionService>("machine", "KcrEvent");
        SwitchLanguageUtil::setUserLanguage("en");

        MenuService& menu = MenuService::default_();
        // The real hooks are saved so TearDown can put them back, since MenuService is shared
        // across tests.
        savedRunning_ = menu.runningApplications;
        savedLauncher_ = menu.launcher;
        savedNotifier_ = menu.notifier;
        writeMenuInfo(trayBundle());
        // The fake table lists the tray bundle, under a made-up process number, only while
        // setTrayRunning is true.
        menu.runningApplications = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return trayRunning_ ? std::vector<Application>{{42, trayBundle()}} : std::vector<Application>{};
        };
        menu.launcher = [this](const std::string&) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++launches_;
            return true;
        };
        // Only the kill notice for the bundle identifier that writeMenuInfo wrote is counted, and
        // other notices are ignored.
        menu.notifier = [this](const std::string& name, const std::string&) {
            std::lock_guard<std::mutex> lock(mutex_);
            kills_ += name == "Kill com.kelvra.KelvraZadirorMenu" ? 1 : 0;
        };
        // A 10 ms poll and a 3 s bound are set again for every test, because a test may lower the
        // bound.
        UninstallerPreferenceViewController::relaunchPollInterval = std::chrono::milliseconds(10);
        UninstallerPreferenceViewController::relaunchWaitLimit = std::chrono::milliseconds(3000);
    }

    void TearDown() override {
        // Windows close while the session service still exists, so their close handling runs
        // before the service is dropped.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) window->close();
        }
        pump();
        window_.reset();
        AppDelegate::sessionService.reset();
        AppDelegate::isTerminating = false;
        MenuService& menu = MenuService::default_();
        menu.runningApplications = savedRunning_;
        menu.launcher = savedLauncher_;
        menu.notifier = savedNotifier_;
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    // A bundle whose Resources link to the shipped ones; `fileName` nothing leaves "File Name" out.
    // `english` replaces or adds English texts.
    void makeBundle(const std::optional<std::string>& fileName,
                    const std::map<std::string, std::string>& english = {}) {
        namespace fs = std::filesystem;
        const fs::path shipped = fs::path(KELVRA_BUNDLE_DIR) / "Contents" / "Resources";
        fs::remove_all(root());
        fs::create_directories(resources());
        for (const auto& entry : fs::directory_iterator(shipped)) {
            // With English overrides the shipped en.lproj is not linked, because a rewritten copy
            // takes its place below.
            if (entry.path().filename() == "en.lproj" && !english.empty()) continue;
            fs::create_symlink(entry.path(), resources() / entry.path().filename());
        }
        // A File Name other than the shipped one gets the shipped UI plist linked under its own
        // name. With no name nothing extra is linked, and the Info.plist lacks the key.
        if (fileName && *fileName != "Kelvra Virezar") {
            fs::create_symlink(shipped / "Kelvra VirezarUI.plist", resources() / (*fileName + "UI.plist"));
        }
        if (!english.empty()) {
            fs::create_directories(resources() / "en.lproj");
            std::ifstream in(shipped / "en.lproj" / "Localization.strings");
            std::stringstream table;
            std::string line;
            // A shipped line is dropped when it starts with one of the override keys in quotes.
            // Every override is then appended as a "key" = "value"; line.
            while (std::getline(in, line)) {
                const bool replaced = std::any_of(english.begin(), english.end(), [&](const auto& text) {
                    return line.rfind("\"" + text.first + "\"", 0) == 0;
                });
                if (!replaced) table << line << "\n";
            }
            for (const auto& [key, value] : english) table << "\"" << key << "\" = \"" << value << "\";\n";
            std::ofstream(resources() / "en.lproj" / "Localization.strings") << table.str();
        }
        // The short version 4.5.6 is what the General pane shows as its current version.
        PL::Dictionary info{{"Host Bundle Identifier", PL("test.host")},
                            {"CFBundleIdentifier", PL("test.bundle")},
                            {"CFBundleShortVersionString", PL("4.5.6")}};
        if (fileName) info.emplace("File Name", PL(*fileName));
        ASSERT_TRUE(PL(info).writeFile((root() / "Contents" / "Info.plist").string(), PL::Format::Xml));
        platform::foundation::Bundle::setMainBundleRootForTesting(root().string());
        kit::Image::setSearchDirectories({QString::fromStdString(resources().string())});
    }

    // A fresh preferences window from the builder entry (not the process's one).
    void openWindow() {
        registerPreferenceStoryboard();
        window_ = std::make_unique<kit::WindowController>();
        auto* content = qobject_cast<PreferenceViewController*>(
            kit::Builder::shared().instantiateController(QStringLiteral("PreferenceWindow")));
        ASSERT_NE(content, nullptr);
        window_->setContentViewController(content);
        content_ = content;
        tabs_ = content->tabViewController;
        ASSERT_NE(tabs_, nullptr);
        // A zero resize duration makes every tab switch resize the window at once. Tests that
        // watch the animation set their own duration.
        tabs_->setResizeDuration(0);
        window_->window()->resize(tabs_->preferredClientSize());
        window_->showWindow();
        pump();
    }
    template <class Pane>
    Pane* pane(int index) {
        return qobject_cast<Pane*>(tabs_->tabViewItem(index)->viewController());
    }
    // The user's click on the strip button of tab `index`.
    void clickTab(int index) {
        auto* button = tabs_->strip()->findChild<QAbstractButton*>(QStringLiteral("tab%1").arg(index));
        ASSERT_NE(button, nullptr);
        button->click();
        pump();
    }

    // Runs five rounds, because Qt events and dispatched blocks can each queue more of the other.
    static void pump() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            platform::dispatch::drainMainQueue();
        }
    }
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000) {
        // qWaitFor processes Qt events, and the main dispatch queue is drained on every poll as
        // well. Returns false when `done` has not held within `milliseconds`.
        return QTest::qWaitFor(
            [&] {
                platform::dispatch::drainMainQueue();
                return done();
            },
            milliseconds);
    }

    // The usage rows of the preferences and the feedback form, once `count` of them arrived.
    std::vector<Row> rows(size_t count) {
        std::vector<Row> found;
        // Every poll rebuilds the list from all requests so far, so the result holds every
        // matching row in arrival order and may hold more than `count`. After the timeout it holds
        // whatever has come, so the caller's comparison shows the gap.
        pumpUntil([&] {
            found.clear();
            for (const auto& request : server_.requests()) {
                // Parsing without exceptions turns a body that is not JSON into a value that is no
                // object, and such a body is skipped.
                const auto row = nlohmann::json::parse(request.body, nullptr, false);
                if (!row.is_object() || !row.contains("event")) continue;
                const std::string event = row["event"];
                // The "Preference" prefix also matches the "Preferences:" events.
                if (event.rfind("Preference", 0) == 0 || event.rfind("Feedback", 0) == 0) {
                    found.push_back({event, row.value("eventInfo", "")});
                }
            }
            return found.size() >= count;
        });
        return found;
    }

    // Runs `check` in a child process, as a restart would read the settings; true when it held.
    static bool readBackInChild(const std::function<bool()>& check) {
        const pid_t child = ::fork();
        // _exit skips the child's destructors and exit handlers, so the child does not tear down
        // the temporary folder or other objects the parent still uses.
        if (child == 0) ::_exit(check() ? 0 : 1);
        int status = 0;
        // Gives false when fork fails, the wait fails, or the child ends by a signal or with a
        // non-zero status.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    // The fakes and these accessors share mutex_, so the counts read here include every change the
    // fakes made.
    void setTrayRunning(bool running) {
        std::lock_guard<std::mutex> lock(mutex_);
        trayRunning_ = running;
    }
    int launches() {
        std::lock_guard<std::mutex> lock(mutex_);
        return launches_;
    }
    int kills() {
        std::lock_guard<std::mutex> lock(mutex_);
        return kills_;
    }

    std::filesystem::path root() const { return temp_.path() / "Fixture.app"; }
    std::filesystem::path resources() const { return root() / "Contents" / "Resources"; }
    std::string trayBundle() const { return (temp_.path() / "tray" / "Kelvra Virezar Menu.app").string(); }
    static void writeMenuInfo(const std::string& bundle) {
        std::filesystem::create_directories(bundle + "/Contents");
        PL(PL::Dictionary{{"CFBundleIdentifier", PL("com.kelvra.KelvraZadirorMenu")}})
            .writeFile(bundle + "/Contents/Info.plist", PL::Format::Xml);
    }

    testsupport::TempDir temp_;
    // These overrides are declared after temp_, so its path exists when they are built, and they
    // end before it does. They send home, config, data and the settings file into the temporary
    // folder.
    testsupport::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
    testsupport::ScopedEnv settings_{"KELVRA_SETTINGS", (temp_.path() / "settings.plist").string()};
    LoopbackServer server_;
    std::unique_ptr<kit::WindowController> window_;
    // These QPointer members become null once the content or tab controller is deleted.
    QPointer<PreferenceViewController> content_;
    QPointer<PreferenceTabViewController> tabs_;

private:
    std::mutex mutex_;
    bool trayRunning_ = false;
    int launches_ = 0;
    int kills_ = 0;
    std::function<std::vector<Application>()> savedRunning_;
    std::function<bool(const std::string&)> savedLauncher_;
    std::function<void(const std::string&, const std::string&)> savedNotifier_;
};

// Lets googletest print rows and QStrings readably in failure messages.
inline void PrintTo(const PreferencesTest::Row& row, std::ostream* out) {
    *out << row.event << "/" << row.eventInfo;
}
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
