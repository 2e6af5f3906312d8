/*
 * Exercises the shared privilege-helper client: its installed check, the texts that installer exit
 * statuses become, and reconnecting to a helper that quit. InstallFixture writes a throwaway app
 * bundle whose Info.plist gives build version 100 and optionally ReInstallHelper. It also points
 * KELVRA_ROOT and XDG_CONFIG_HOME into a temp folder, so helper files and stored defaults stay
 * local, and resets the client around each case. The last test spawns the real helper program on a
 * private socket and drives it through the client.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "engine/clean/PrivilegeHelper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

// posix_spawn takes the environment explicitly; environ passes this process's own to the helper.
extern char** environ;

namespace fs = std::filesystem;
using kelvra::PrivilegeHelper;
using platform::foundation::Bundle;
using platform::foundation::PropertyList;
using platform::foundation::UserDefaults;

namespace {

// Used as the helper's file names and as the prefix of the "-Install" defaults key.
constexpr const char* kService = "com.kelvra.KelvraZadirorHelper";

// A bundle, a root prefix with or without the installed helper files, and a defaults folder.
class InstallFixture {
public:
    // With nullopt the ReInstallHelper key is left out; otherwise it is written as true or false.
    explicit InstallFixture(std::optional<bool> reinstall)
        : root_(dir_.path() / "root"),
          prefix_("KELVRA_ROOT", root_.string()),
          config_("XDG_CONFIG_HOME", (dir_.path() / "config").string()) {
        // CFBundleVersion 100 is the build compared against the value stored under the service's
        // install key.
        std::string info =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>com.kelvra.KelvraZadiror</string>"
            "<key>CFBundleVersion</key><string>100</string>";
        if (reinstall) {
            info += std::string("<key>ReInstallHelper</key>") + (*reinstall ? "<true/>" : "<false/>");
        }
        info += "</dict></plist>\n";
        dir_.write("App.app/Contents/Info.plist", info);
        Bundle::setMainBundleRootForTesting((dir_.path() / "App.app").string());
        // The client is reset after the bundle root changes, so it reads this case's bundle rather
        // than one from an earlier case.
        PrivilegeHelper::shard().resetForTesting();
    }
    ~InstallFixture() {
        PrivilegeHelper::shard().resetForTesting();
        Bundle::setMainBundleRootForTesting("");
    }
    // The tool and the socket unit under the root prefix; the cases below show the helper counts
    // as installed only when both exist.
    void placeTool() { dir_.write("root/usr/local/libexec/" + std::string(kService), "tool"); }
    void placeJob() { dir_.write("root/etc/systemd/system/" + std::string(kService) + ".socket", "unit"); }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    // dir_ is declared first, so it exists before root_ and the environment members use its path,
    // and it is destroyed after them.
    testsupport::TempDir dir_;
    fs::path root_;
    testsupport::ScopedEnv prefix_;
    testsupport::ScopedEnv config_;
};

}  // namespace

// The helper counts as installed when both files exist, unless ReInstallHelper is true and the
// stored installing build is absent or differs from 100.
TEST(PrivilegeHelper, InstalledTestLooksAtTheFilesAndTheBuildThatInstalled) {
    struct Case {
        const char* name;
        bool tool;
        bool job;
        std::optional<bool> reinstall;
        std::optional<std::string> installedBy;
        bool installed;
    };
    for (const auto& c :
         std::vector<Case>{{"both files, no reinstall key", true, true, std::nullopt, std::nullopt, true},
                           {"reinstall off", true, true, false, "99", true},
                           {"reinstall, this build installed", true, true, true, "100", true},
                           {"reinstall, older build installed", true, true, true, "99", false},
                           {"reinstall, never recorded", true, true, true, std::nullopt, false},
                           {"tool file deleted", false, true, std::nullopt, std::nullopt, false},
                           {"job file missing", true, false, std::nullopt, std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        InstallFixture fixture(c.reinstall);
        if (c.tool) fixture.placeTool();
        if (c.job) fixture.placeJob();
        if (c.installedBy) {
            // Stores the installing build in the defaults under the config folder the fixture
            // chose.
            ASSERT_TRUE(UserDefaults::standard().set(std::string(kService) + "-Install",
                                                     PropertyList(*c.installedBy)));
        }
        EXPECT_EQ(PrivilegeHelper::serviceName(), kService);
        EXPECT_EQ(PrivilegeHelper::shard().checkHelper(kService), c.installed);
    }
}

// Only exit status 0 stores build 100 under the install key; every other status leaves it unset
// and yields no proxy.
TEST(PrivilegeHelper, InstallationOutcomesBecomeTheirTexts) {
    struct Case {
        int exitStatus;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{0, ""},
                                           {-1, "Create authorization fail!"},
                                           {126, "Get admain authorization fail!"},
                                           {127, "Get admain authorization fail!"},
                                           {5, "blessError: kSMErrorToolNotValid"},
                                           {7, "blessError: kSMErrorServiceUnavailable"},
                                           {8, "bless unknown error:8"}}) {
        SCOPED_TRACE(c.exitStatus);
        // ReInstallHelper is true and no files are placed, so the helper counts as not installed
        // and getHelperTool runs the installer exactly once.
        InstallFixture fixture(true);
        int calls = 0;
        PrivilegeHelper::shard().setInstaller([&](const std::string& service) {
            ++calls;
            EXPECT_EQ(service, kService);
            return c.exitStatus;
        });
        // Nothing is installed, so asking for the helper installs it first and passes its text on.
        auto [proxy, text] = PrivilegeHelper::shard().getHelperTool(kService, PrivilegeHelper::kSystemDomain);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(UserDefaults::standard().string(std::string(kService) + "-Install"),
                  c.exitStatus == 0 ? std::optional<std::string>("100") : std::nullopt);
        if (c.exitStatus != 0) {
            EXPECT_FALSE(proxy);
            EXPECT_EQ(text, c.text);
        } else {
            // After a successful install, connecting still fails here, and this fixed text is
            // returned.
            EXPECT_EQ(text, "HelperTool as? HelperProtocol")
                << "installed, but no helper listens in the fixture";
        }
    }
}

// Against the real helper program: connect, ask it to quit, and come back without installing again.
TEST(PrivilegeHelper, ReconnectsAfterTheHelperWentAwayWithoutInstallingAgain) {
    // Both files are placed and there is no reinstall key, so the helper counts as installed;
    // installs staying at 0 checks the client never reinstalls.
    InstallFixture fixture(std::nullopt);
    fixture.placeTool();
    fixture.placeJob();
    const std::string tool =
        KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/com.kelvra.KelvraZadirorHelper";
    const auto config =
        fixture.dir().write("helper.conf", "AllowedUser=" + std::to_string(::geteuid()) + "\n");
    const std::string socket = (fixture.dir().path() / "helper.sock").string();
    auto start = [&] {
        fs::remove(socket);  // event 4 ends the helper at once, leaving its socket file behind
        std::vector<std::string> argv = {tool,   "--config",          config.string(), "--socket",
                                         socket, "--launch-check-ms", "20000"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, args.data(), environ), 0);
        // Waits up to about five seconds (1000 polls of 5 ms) for the helper to create its socket.
        for (int i = 0; i < 1000 && !fs::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pid;
    };
    int installs = 0;
    auto& client = PrivilegeHelper::shard();
    // A private socket, and a required peer uid equal to this process's effective uid, matching
    // AllowedUser in the config written above.
    client.setSocketPath(socket);
    client.setRequiredPeerUid(::geteuid());
    // The comma expression counts the call and reports exit status 0.
    client.setInstaller([&](const std::string&) { return ++installs, 0; });
    client.closeHelper();  // nothing connected yet: nothing happens

    const pid_t first = start();
    auto [proxy, text] = client.getHelperTool(kService, PrivilegeHelper::kSystemDomain);
    ASSERT_TRUE(proxy) << text.value_or("");
    EXPECT_EQ(client.getHelperTool(kService, PrivilegeHelper::kSystemDomain).first, proxy)
        << "the proxy is kept";

    // After closeHelper, the helper process is expected to exit on its own with status 0.
    client.closeHelper();
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Polls up to about five seconds until the client stops handing out the old proxy, that is,
    // until it has seen the connection end.
    for (int i = 0; i < 1000 && client.getHelperTool(kService, PrivilegeHelper::kSystemDomain).first == proxy;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    const pid_t second = start();
    auto [again, againText] = client.getHelperTool(kService, PrivilegeHelper::kSystemDomain);
    ASSERT_TRUE(again) << againText.value_or("");
    // A new connection gives a new proxy; its version matching the build string shows the spawned
    // helper is answering.
    EXPECT_NE(again, proxy);
    std::promise<std::string> version;
    again->getHelperVersion([&](const std::string& v) { version.set_value(v); },
                            [&](const std::string&) { version.set_value("failed"); });
    EXPECT_EQ(version.get_future().get(), KELVRA_VERSION_STRING);
    // Reconnecting used the helper already in place and never ran the installer.
    EXPECT_EQ(installs, 0);
    client.closeHelper();
    ::waitpid(second, &status, 0);
}
