/*
 * Tests for SystemInfoMonitorViewController, the tray popover's content, run inside the built tray
 * bundle over a temporary root holding fixture /proc and /sys files. The Popover fixture writes
 * CPU, memory and core-count files, points usage rows at a local port where nothing listens and
 * stores the light theme. show builds one controller and shows its view with ticking pushed an
 * hour out, so each test drives getSystemInfo by hand and every checked figure comes from the
 * fixture files. A global LogHome environment fixes where the shared log lives, so logLines can
 * count lines whichever test logged first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

#include "../app/ScreenFixture.h"
#include "RawHttpServer.h"
#include "LogLines.h"
#include "Controller/SystemInfoMonitorViewController.h"
#include "KelvraVersion.h"
#include "Service/SystemStatus/VolumeInfo.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/SettingInfo.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/UIInfo.h"
#include "kit/Image.h"
#include "kit/MainQueuePump.h"
#include "kit/UrlOpener.h"
#include "platform/foundation/ByteCountFormatter.h"

using menu::SystemInfoMonitorViewController;

namespace {

// The tray bundle nested inside the built main bundle; SetUp makes it the main bundle so resources
// and settings resolve as in the installed tray program.
const char* const kTrayBundle = KELVRA_BUNDLE_DIR "/Contents/Library/LoginItems/Kelvra Virezar Menu.app";

// The popover's content over fixture /proc and /sys, inside the built tray bundle.
class Popover : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The main queue runs inside the event loop, as in the program; it stays for the process.
        if (!kit::MainQueuePump::isInstalled()) kit::MainQueuePump::install();
        platform::foundation::Bundle::setMainBundleRootForTesting(kTrayBundle);
        // Usage rows go to a local port where nothing is expected to listen, so they fail at once
        // and never leave the machine.
        SystemInfoMonitorViewController::usageEndpointOverride = "http://127.0.0.1:9/parse";
        // Every test starts on theme 0, which LightAndDarkLooksAfterOneTick uses for the light
        // look.
        storeTheme(0);
        // user nice system idle: used 53.3 % and idle 36.7 % round to 53 and 37.
        root_.write("proc/stat", "cpu  333 100 200 367 0 0 0 0\n");
        // 15.99 GiB installed; free 1.0 + inactive 0.5; used active 2.0 + wired 0.1.
        root_.write("proc/meminfo",
                    "MemTotal: 16767828 kB\nMemFree: 1048576 kB\nActive: 2097152 kB\nInactive: 524288 kB\n"
                    "Unevictable: 104858 kB\n");
        // Eight online CPUs, numbered 0 to 7, give the eight-core caption.
        root_.write("sys/devices/system/cpu/online", "0-7\n");
    }
    void TearDown() override {
        // Only a view that was loaded is hidden before the controller is destroyed.
        if (controller_ && controller_->isViewLoaded()) controller_->view()->hide();
        controller_.reset();
        SystemInfoMonitorViewController::usageEndpointOverride.clear();
        // Resetting to English keeps later tests from inheriting this test's German texts.
        SwitchLanguageUtil::setUserLanguage("en");
        ScreenFixture::TearDown();
    }
    // Writes a power supply BAT0 of type Battery; the charge values are written exactly as passed,
    // so cases can use zero figures.
    void writeBattery(const std::string& cycles, const std::string& full, const std::string& now) {
        root_.write("sys/class/power_supply/BAT0/type", "Battery\n");
        root_.write("sys/class/power_supply/BAT0/cycle_count", cycles);
        root_.write("sys/class/power_supply/BAT0/charge_full", full);
        root_.write("sys/class/power_supply/BAT0/charge_now", now);
    }
    // The controller is built only when controller_ is empty, so repeated calls show the same one
    // until a test resets it.
    SystemInfoMonitorViewController& show() {
        if (!controller_) controller_ = std::make_unique<SystemInfoMonitorViewController>(
                              QString::fromLatin1(SystemInfoMonitorViewController::nibIdentifier), root_.path());
        // The tests read the figures before and after their own refresh: no tick may come between
        // on a slow machine.
        controller_->refreshInterval = std::chrono::hours(1);
        controller_->view()->show();
        // Pumping lets the work queued by showing run before the test reads labels.
        pump();
        return *controller_;
    }
    testsupport::TempDir root_;
    std::unique_ptr<SystemInfoMonitorViewController> controller_;
};

// The log is process-wide and made on first use: give it a folder that outlives every test, so its
// lines can be read back whichever test logged first.
class LogHome : public ::testing::Environment {
public:
    // The variable is set only for the length of this SetUp; calling LogService() inside it
    // creates the log there, and the log keeps that folder after the variable is restored.
    void SetUp() override {
        testsupport::ScopedEnv data("XDG_DATA_HOME", (folder_.path() / "data").string());
        LogService();
    }

private:
    // Lives as long as the environment object, which googletest owns until the program ends, so
    // the folder outlasts every test.
    testsupport::TempDir folder_;
};
// Registering during static initialisation makes LogHome::SetUp run before the first test.
[[maybe_unused]] const auto* const kLogHome = ::testing::AddGlobalTestEnvironment(new LogHome);

// One language and battery state with the three labels and bar fraction it should produce; full
// and now go to charge_full and charge_now, and battery false writes no battery at all.
struct TickCase {
    const char* language;
    bool battery;
    const char *full, *now;
    const char *caption, *used, *left;
    double bar;
};

}  // namespace

TEST_F(Popover, TickTextsInEnglishAndGerman) {
    // The figures imply mAh = file value / 1000 and bar = now / full: 2500000 of 5000000 gives 0.5
    // and 2500 mAh on each side; now above full gives a negative used and 1.1, unclamped; full 0
    // gives 0 rather than NaN; no battery gives N/A and a full bar. The caption has no space
    // before the count but one before N/A.
    const TickCase cases[] = {
        {"en", true, "5000000", "2500000", "Cycles:123", "Used: 2500 mAh", "Left: 2500 mAh", 0.5},
        {"de", true, "5000000", "5500000", "Zyklen:123", "Belegt: -500 mAh", "Verbleibend: 5500 mAh", 1.1},
        {"en", true, "0", "0", "Cycles:123", "Used: 0 mAh", "Left: 0 mAh", 0.0},
        {"en", false, "", "", "Cycles: N/A", "Used: N/A mAh", "Left: N/A mAh", 1.0},
        {"de", false, "", "", "Zyklen: N/A", "Belegt: N/A mAh", "Verbleibend: N/A mAh", 1.0},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.caption + " " + c.used);
        // Removing the whole power-supply folder leaves no battery for the cases that write none.
        std::filesystem::remove_all(root_.path() / "sys/class/power_supply");
        if (c.battery) writeBattery("123\n", c.full, c.now);
        SwitchLanguageUtil::setUserLanguage(c.language);
        // Makes sure the language switch took effect before any texts are compared.
        ASSERT_EQ(SwitchLanguageUtil::getCurrentLanguage(), c.language);
        const bool de = std::string(c.language) == "de";
        // A fresh controller per case starts with the new language and battery files.
        controller_.reset();
        auto& controller = show();
        EXPECT_EQ(controller.cpuLabel->stringValue(), de ? "8 Kerne" : "8 Cores");
        // 16767828 kB / 1048576 is about 15.99 GiB, shown as 15: the total is cut down, not
        // rounded.
        EXPECT_EQ(controller.ramLabel->stringValue(), "15 GB");
        EXPECT_EQ(controller.batteryLabel->stringValue(), de ? "Zyklen" : "Cycles");
        // Usage labels stay empty until the first sample.
        EXPECT_TRUE(controller.cpuUsedLabel->stringValue().isEmpty());

        controller.getSystemInfo();
        // Of 1000 ticks, 333 user plus 200 system give 53.3 % used and 367 idle give 36.7 % free;
        // the 100 nice ticks fall in neither share.
        EXPECT_EQ(controller.cpuUsedLabel->stringValue(), de ? "Belegt: 53%" : "Used: 53%");
        EXPECT_EQ(controller.cpuFreeLabel->stringValue(), de ? "Frei: 37%" : "Free: 37%");
        EXPECT_NEAR(controller.cpuUsageBar->percentage(), 0.533, 1e-9);
        // Used is Active 2097152 kB (2.0 GiB) plus Unevictable 104858 kB (0.1 GiB) = 2.1; free is
        // MemFree 1.0 plus Inactive 0.5 = 1.5.
        EXPECT_EQ(controller.ramUsedLabel->stringValue(), de ? "Belegt: 2.1 GB" : "Used: 2.1 GB");
        EXPECT_EQ(controller.ramFreeLabel->stringValue(), de ? "Frei: 1.5 GB" : "Free: 1.5 GB");
        // Used over installed: (2.0 + 0.1) / 15.99, about 0.131.
        EXPECT_NEAR(controller.ramUsageBar->percentage(), (2.0 + 104858.0 / 1048576.0) / (16767828.0 / 1048576.0), 1e-6);
        EXPECT_EQ(controller.batteryLabel->stringValue(), c.caption);
        EXPECT_EQ(controller.batteryUsedLabel->stringValue(), c.used);
        EXPECT_EQ(controller.batteryFreeLabel->stringValue(), c.left);
        EXPECT_NEAR(controller.batteryUsageBar->percentage(), c.bar, 1e-9);

        // Storage comes from the machine's real main volume, not from the fixture root, so only
        // the format and range are checked.
        const auto volume = app::VolumeInfo::getMainVolume();
        ASSERT_TRUE(volume);
        EXPECT_TRUE(controller.storageFreeLabel->stringValue().startsWith(de ? "Frei: " : "Free: "));
        EXPECT_EQ(controller.storageLabel->stringValue(),
                  QString::fromStdString(platform::foundation::formatByteCount(volume->capacity())));
        EXPECT_GE(controller.storageUsageBar->percentage(), 0.0);
        EXPECT_LE(controller.storageUsageBar->percentage(), 1.0);

        // No tick passed since the last sample: a share of nothing is 0, never NaN.
        controller.getSystemInfo();
        EXPECT_EQ(controller.cpuUsedLabel->stringValue(), de ? "Belegt: 0%" : "Used: 0%");
        EXPECT_EQ(controller.cpuUsageBar->percentage(), 0.0);
    }
}

TEST_F(Popover, MissingBatteryIsLoggedOncePerShow) {
    // The log is shared across tests, so counts are taken relative to what is already there.
    const int before = logLines("Battery Status Monitor Fail");
    auto& controller = show();
    for (int i = 0; i < 3; ++i) controller.getSystemInfo();
    EXPECT_EQ(controller.batteryUsedLabel->stringValue(), "Used: N/A mAh");
    // Three samples without a battery add only one line; the wait allows the log write to land
    // later.
    ASSERT_TRUE(pumpUntil([&] { return logLines("Battery Status Monitor Fail") == before + 1; }));
    controller.view()->hide();
    pump();
    // Showing again starts a new showing, so the next samples may log once more.
    controller.view()->show();
    pump();
    controller.getSystemInfo();
    controller.getSystemInfo();
    ASSERT_TRUE(pumpUntil([&] { return logLines("Battery Status Monitor Fail") == before + 2; }));
    // The extra pump and exact count catch a duplicate line written late.
    pump();
    EXPECT_EQ(logLines("Battery Status Monitor Fail"), before + 2);
}

TEST_F(Popover, LightAndDarkLooksAfterOneTick) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "Dark" : "Light");
        // 1 selects the dark look and 0 the light one.
        storeTheme(dark ? 1 : 0);
        // Each look gets a freshly built controller, so it reads the stored theme from the start.
        controller_.reset();
        auto& controller = show();
        controller.getSystemInfo();
        // The sampler's first report is queued during the appearance and lands after the labels
        // were emptied; the bars finish their 0.13 s fill.
        ASSERT_TRUE(pumpUntil([&] { return controller.networkSentLabel->stringValue().endsWith("/s"); }));
        EXPECT_TRUE(controller.networkReceiveLabel->stringValue().endsWith("/s"));
        // Pumps 300 ms with a condition that never holds, letting the fill animations finish
        // before the screenshot.
        pumpUntil([] { return false; }, 300);
        EXPECT_EQ(controller.isDark, dark);
        EXPECT_EQ(UIInfo::defaults().mode(), dark ? "Dark" : "Light");
        // The RAM boost button stays hidden in both looks.
        EXPECT_TRUE(controller.boostRamButton->isHidden());
        EXPECT_EQ(controller.scanButton->title(), "Vantor Scan");
        EXPECT_EQ(controller.closeButton->image().name(), dark ? "HelperCloseDark" : "HelperClose");
        EXPECT_FALSE(controller.closeButton->image().isNull());

        const QImage image = screengrab::grab(*controller.view(), QStringLiteral("menu_tests"),
                                              dark ? QStringLiteral("popover-dark") : QStringLiteral("popover-light"));
        const QColor expected = UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor"));
        // A pixel near the bottom-left corner must match the theme's main window background within
        // a tolerance of 2.
        EXPECT_TRUE(screengrab::near(image.pixelColor(4, image.height() - 4), expected, 2))
            << image.pixelColor(4, image.height() - 4).name().toStdString();
        // Mean lightness below 128 when dark, 128 or more when light.
        EXPECT_EQ(screengrab::meanLightness(image) < 128, dark);
        // Hidden and pumped before the next pass resets the controller.
        controller.view()->hide();
        pump();
    }
}

TEST_F(Popover, SchemeFollowsTheFileNameAndEventsSurroundTheOpen) {
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> installed(opener);
    struct Case {
        const char* fileName;
        const char* scheme;
    };
    // Only the exact file name, same case and with no trailing space, maps to the main
    // application's scheme; anything else, an empty name included, falls back to the other scheme.
    for (const Case c : {Case{"Kelvra Virezar", "kelvra"}, Case{"kelvra virezar", "tarnivox"}, Case{"", "tarnivox"},
                         Case{"Kelvra Virezar ", "tarnivox"}}) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(SystemInfoMonitorViewController::urlScheme(QString::fromUtf8(c.fileName)), c.scheme);
    }

    auto& controller = show();
    // show read the tray bundle's file name, which is the exact name from the table.
    EXPECT_EQ(controller.fileName, "Kelvra Virezar");  // the tray bundle's own "File Name"
    std::vector<std::string> order;
    // Each usage event goes into the same list as the opened links, so their relative order is
    // visible.
    QObject::connect(&controller, &SystemInfoMonitorViewController::usageEventSent,
                     [&](const QString& event) { order.push_back(event.toStdString()); });
    // A UrlOpener that writes each link into order, interleaved with the events.
    struct Opener : kit::UrlOpener {
        std::vector<std::string>* order;
        bool open(const QUrl& url) override {
            order->push_back("open " + url.toString().toStdString());
            return false;  // no handler: the event and the close happen all the same
        }
    };
    auto ordered = std::make_shared<Opener>();
    ordered->order = &order;
    // Installed after the recording opener, this one receives the links for the rest of the test.
    kit::ScopedService<kit::UrlOpener> orderedInstalled(ordered);

    controller.homeButtonAction();
    // The home action closes the popover.
    EXPECT_FALSE(controller.view()->isVisible());
    controller.view()->show();
    pump();
    // Entries from the first home action and the reshow are dropped; the check covers only what
    // follows.
    order.clear();
    // With any name other than the exact one, the scan link uses the fallback scheme.
    controller.fileName = "Other";
    controller.scanButtonAction();
    controller.view()->show();
    pump();
    controller.fileName = "Kelvra Virezar";
    controller.homeButtonAction();
    // Scan opens its link before sending its event, the reshow sends an open event, and home sends
    // its event before opening the main application's link.
    EXPECT_EQ(order, (std::vector<std::string>{"open tarnivox://run?vantorscan", "Helper:RunVantorScan", "Helper:Open",
                                               "Helper:LaunchApp", "open kelvra://"}));
}

TEST_F(Popover, OneUsageRowCarriesExactlyTheElevenKeys) {
    RawHttpServer server;
    // A 201 reply with an object id stands for a stored row.
    server.setReply({201, "{\"objectId\":\"x\"}"});
    SystemInfoMonitorViewController::usageEndpointOverride = server.base() + "/parse";
    // Showing alone sends one usage row to the local server.
    show();
    ASSERT_TRUE(server.waitForRequests(1));
    const auto request = server.requests().front();
    EXPECT_NE(request.requestLine.find("POST /parse/classes/KcrEvent "), std::string::npos) << request.requestLine;
    EXPECT_EQ(request.header("X-Parse-Application-Id"), SettingInfo::getString("parse_application_id"));
    const auto row = nlohmann::json::parse(request.body);
    std::set<std::string> keys;
    // Every value in the row must be a JSON string, whatever it holds.
    for (const auto& [key, value] : row.items()) {
        keys.insert(key);
        EXPECT_TRUE(value.is_string()) << key;
    }
    EXPECT_EQ(keys, (std::set<std::string>{"event", "eventTime", "name", "version", "userID", "device", "os",
                                           "browserVersion", "osVersion", "userArea", "OperationType"}));
    EXPECT_EQ(row["event"], "Helper:Open");
    EXPECT_EQ(row["name"], "Kelvra Virezar");
    EXPECT_EQ(row["version"], KELVRA_VERSION_STRING);
    EXPECT_EQ(row["os"], "Mac OSX");
    EXPECT_EQ(row["OperationType"], "MacOS");
    EXPECT_EQ(row["userID"].get<std::string>().size(), 64u);
    const std::string osVersion = row["osVersion"].get<std::string>();
    // rfind from position 0 matches only at the start, so this checks a prefix; two dots mean a
    // three-part version number.
    EXPECT_EQ(osVersion.rfind("OSX ", 0), 0u) << osVersion;
    EXPECT_EQ(std::count(osVersion.begin(), osVersion.end(), '.'), 2) << osVersion;
}

TEST_F(Popover, TheBuiltTrayBundleFindsTheMainBundleResources) {
    // SetUp's bundle root took effect; the later checks load colours, texts, images and settings
    // from it.
    ASSERT_EQ(platform::foundation::Bundle::main().bundlePath(), kTrayBundle);
    EXPECT_TRUE(UIInfo::defaults().AllUIs() != nullptr);
    EXPECT_NE(UIInfo::defaults().nsColor(QStringLiteral("CpuColor")), QColor());
    SwitchLanguageUtil::setUserLanguage("de");
    // Switching to German must find the German strings in the tray bundle's resources.
    EXPECT_EQ(LocalizationInfo::valueOf(QStringLiteral("Used")), "Belegt");
    EXPECT_FALSE(kit::Image::fromFile(kit::Image::resourcePath(QStringLiteral("HelperLogo"), QStringLiteral("svg"))).isNull());
    EXPECT_NE(SettingInfo::getString("parse_application_id"), "");
}
