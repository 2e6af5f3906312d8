/*
 * Tests the menu-bar helper service's start-up decision and its login-item registration against a
 * fake main bundle that holds an embedded helper copy. The fixture writes both bundles' Info.plist
 * files into a temporary folder and points the main bundle root there. It redirects settings
 * through XDG_CONFIG_HOME and replaces the service's seams with lambdas: the process list, the
 * launcher, the notifier and the wait. Each seam either reads the fixture's `running` list or
 * appends a readable line to `actions`, so a test sets `running`, calls the service and compares
 * `actions` and the stored launch-at-startup choice.
 */
#include "Service/MenuService.h"

#include "TempDir.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DesktopEntry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using platform::foundation::PropertyList;
using Application = platform::foundation::RunningApplications::Application;

namespace {

// A main bundle whose embedded menu-bar copy has CFBundleVersion "12", settings in a temporary folder,
// and every seam of the service recording into `actions`.
class MenuServiceTest : public ::testing::Test {
protected:
    // Both bundles report version "12", so a helper found in the embedded location counts as
    // current unless a case says otherwise.
    void SetUp() override {
        writeInfo(mainBundle() + "/Contents/Info.plist", "com.kelvra.KelvraZadiror", "12");
        writeInfo(mainBundle() + "/Contents/Library/LoginItems/Kelvra Virezar Menu.app/Contents/Info.plist",
                  "com.kelvra.KelvraZadirorMenu", "12");
        platform::foundation::Bundle::setMainBundleRootForTesting(mainBundle());
        MenuService& service = MenuService::default_();
        // The seams are assigned in every SetUp because each lambda captures this fixture. The
        // process list is read when the service calls it, so a test can change `running` after
        // SetUp and the service sees the new list.
        service.runningApplications = [this] { return running; };
        service.launcher = [this](const std::string& bundlePath) {
            actions.push_back("launch " + bundlePath);
            // The launcher always reports success, so the service carries on as if the helper
            // started.
            return true;
        };
        service.notifier = [this](const std::string& name, const std::string& object) {
            actions.push_back(name + " / " + object);
        };
        // The wait only records its length, so a pause shows up as "wait 5000" in `actions` and
        // the test does not sleep.
        service.wait = [this](std::chrono::milliseconds pause) {
            actions.push_back("wait " + std::to_string(pause.count()));
        };
    }
    // Clears the override so later tests do not resolve bundles inside this fixture's deleted
    // temporary folder.
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    std::string mainBundle() const { return (temp_.path() / "apps" / "Kelvra Virezar.app").string(); }
    // A failed ASSERT in this void helper returns from the helper only, and the calling test keeps
    // running with the failure recorded.
    static void writeInfo(const std::string& path, const std::string& identifier,
                          const std::string& version) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(PropertyList(PropertyList::Dictionary{{"CFBundleIdentifier", PropertyList(identifier)},
                                                          {"CFBundleVersion", PropertyList(version)}})
                        .writeFile(path, PropertyList::Format::Xml));
    }
    Application mainRunning() const { return {10, mainBundle()}; }
    Application menuRunning(const std::string& bundle) const { return {11, bundle}; }
    // As the process table lists the embedded copy: its outermost bundle is the main one, its program
    // the one in the embedded bundle.
    Application embeddedRunning(bool deleted) const {
        // The last field flags the running program as deleted on disk; the "replaced since" case
        // expects the service to kill and relaunch such a copy.
        return {12, mainBundle(), embedded() + "/Contents/MacOS/Kelvra Virezar Menu", deleted};
    }
    std::string embedded() const {
        return mainBundle() + "/Contents/Library/LoginItems/Kelvra Virezar Menu.app";
    }

    // temp_ is declared before config_, and members are built in declaration order, so the
    // temporary path exists when the environment override is made.
    testsupport::TempDir temp_;
    // Stored settings land under this folder, so removing it clears the launch-at-startup choice.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    std::vector<Application> running;
    std::vector<std::string> actions;
};

}  // namespace

TEST_F(MenuServiceTest, StartUpCheckDecidesFromTheStoredChoiceAndTheRunningCopy) {
    MenuService& service = MenuService::default_();
    const std::string launch = "launch " + service.appPath();
    // The notification name is the helper's identifier and its object is the main identifier; it
    // is the first action of every relaunch case.
    const std::string kill = "Kill com.kelvra.KelvraZadirorMenu / com.kelvra.KelvraZadiror";
    // A copy of another main application, and a copy inside this bundle reporting "12.0".
    const std::string otherCopy = (temp_.path() / "elsewhere" / "Kelvra Virezar Menu.app").string();
    // This copy has the same identifier and version as the embedded one but lies outside the main
    // bundle, so only its location marks it as foreign.
    writeInfo(otherCopy + "/Contents/Info.plist", "com.kelvra.KelvraZadirorMenu", "12");
    const std::string stale = mainBundle() + "/Contents/Library/Stale/Kelvra Virezar Menu.app";
    // "12.0" differs from "12" as a string, so the "off" case with this copy still expects a kill
    // and relaunch even though the stored choice stays false.
    writeInfo(stale + "/Contents/Info.plist", "com.kelvra.KelvraZadirorMenu", "12.0");

    struct Case {
        std::string name;
        std::optional<bool> launchAtStartup;
        std::vector<Application> running;
        std::vector<std::string> expected;
        std::optional<bool> storedAfter;
    };
    // A relaunch always shows as kill, then "wait 5000", then launch of appPath. A first run
    // stores true whether or not a copy already runs, and it launches only when nothing does.
    const std::vector<Case> cases{
        {"first run, nothing running", std::nullopt, {mainRunning()}, {launch}, true},
        {"first run, a copy runs: registered, not compared",
         std::nullopt,
         {mainRunning(), menuRunning(otherCopy)},
         {},
         true},
        {"off and not running", false, {mainRunning()}, {}, false},
        {"on and not running", true, {mainRunning()}, {kill, "wait 5000", launch}, true},
        {"on and the bundle's own copy runs", true, {mainRunning(), menuRunning(embedded())}, {}, true},
        {"on and the own copy runs, known by its program", true, {mainRunning(), embeddedRunning(false)}, {}, true},
        {"on and the own copy runs a program replaced since",
         true,
         {mainRunning(), embeddedRunning(true)},
         {kill, "wait 5000", launch},
         true},
        {"off and \"12.0\" runs against \"12\"",
         false,
         {mainRunning(), menuRunning(stale)},
         {kill, "wait 5000", launch},
         false},
        {"a copy of another main application runs",
         true,
         {mainRunning(), menuRunning(otherCopy)},
         {kill, "wait 5000", launch},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping the settings folder before each case makes a case with no stored value a real
        // first run.
        std::filesystem::remove_all(temp_.path() / "config");
        if (c.launchAtStartup) {
            platform::foundation::UserDefaults::standard().set(MenuService::launchAtStartupKey,
                                                               PropertyList(*c.launchAtStartup));
        }
        running = c.running;
        actions.clear();
        service.startUpCheck();
        EXPECT_EQ(actions, c.expected);
        // boolean() returns an empty optional when nothing was stored, which is what the last
        // check below relies on.
        EXPECT_EQ(platform::foundation::UserDefaults::standard().boolean(MenuService::launchAtStartupKey),
                  c.storedAfter);
    }

    // A registration that cannot be written leaves the choice unstored, so the next start tries again.
    std::filesystem::remove_all(temp_.path() / "config");
    std::filesystem::create_directories(temp_.path() / "config");
    // A plain file where the autostart folder belongs makes writing the login item fail, so the
    // service must neither launch nor store the choice.
    std::ofstream(MenuService::autostartFolder()) << "a file where the folder belongs";
    actions.clear();
    service.startUpCheck();
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(platform::foundation::UserDefaults::standard().boolean(MenuService::launchAtStartupKey),
              std::nullopt);
}

TEST_F(MenuServiceTest, LoginItemIsAddedOnceAndRemovingDropsOnlyTheLaterOfTwo) {
    MenuService& service = MenuService::default_();
    // The embedded helper is already running, so enabling the login item must not launch it.
    running = {mainRunning(), menuRunning(embedded())};
    ASSERT_TRUE(service.toggleSetLoginItem(true));
    // Enabling twice must still leave one entry, as the directory listing below checks.
    ASSERT_TRUE(service.toggleSetLoginItem(true));
    const auto files = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(MenuService::autostartFolder())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(files(), std::vector<std::string>{"com.kelvra.KelvraZadirorMenu.desktop"});
    EXPECT_TRUE(actions.empty()) << "a running copy is not launched again";
    const auto entry = platform::foundation::DesktopEntry::read(service.loginItemFile());
    ASSERT_TRUE(entry);
    // Reading back the Exec line and comparing it with helperProgram shows that the path with
    // blanks survives quoting and parsing.
    EXPECT_EQ(entry->execProgram(), service.helperProgram()) << "the path with blanks is quoted";

    // A second entry naming the same program, later in name order: removing drops only it.
    std::filesystem::copy_file(service.loginItemFile(), MenuService::autostartFolder() + "/zz-copy.desktop");
    // Removal drops only the entry that comes later in name order, here zz-copy.desktop, and a
    // second call removes the original.
    EXPECT_TRUE(service.toggleSetLoginItem(false));
    EXPECT_EQ(files(), std::vector<std::string>{"com.kelvra.KelvraZadirorMenu.desktop"});
    EXPECT_TRUE(service.toggleSetLoginItem(false));
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(service.toggleSetLoginItem(false)) << "nothing to remove is success";
}
