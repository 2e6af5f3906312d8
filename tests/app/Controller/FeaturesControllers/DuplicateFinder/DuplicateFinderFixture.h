/*
 * Subclasses call setUpFeature from their own SetUp, passing the review controller to place
 * between home and done, and TearDown undoes the process-wide overrides that setup made on shared
 * services, the privilege helper, the session service and the bundle root. Nothing here runs on
 * its own: every step that the screens post for later only happens while pumpUntil or pump spins
 * the Qt event loop. The usage rows that the screens send are read back from the loopback server's
 * request bodies by events, eventNames and waitForEvent, in arrival order.
 */
#pragma once

#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoneViewController.h"
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderHomeViewController.h"
#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"

#include "../../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "KelvraVersion.h"
#include "ScreenGrab.h"
#include "Service/CleanService/DuplicateFinderCleanService.h"
#include "Service/ScanService/DuplicateFinderScanSerive.h"
#include "Service/SessionService.h"
#include "TempDir.h"
#include "Util/PreferenceService.h"
#include "Util/UIInfo.h"
#include "engine/clean/CleanService.h"
#include "engine/clean/PrivilegeHelper.h"
#include "kit/AlertPresenter.h"
#include "kit/FileChooser.h"
#include "kit/Image.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDeadlineTimer>

#include <filesystem>
#include <memory>

// The duplicate finder's screens in a container over the built bundle, with a fixture home, settings
// and usage rows to a loopback server, no privileged helper, a scripted folder chooser and alerts,
// and short delays. `makeReview` gives child 1.
class DuplicateFinderFixture : public ::testing::Test {
protected:
    // The review controller becomes tab 1, with home at 0 and done at 2, and the tests select
    // screens by these indices. home_ and done_ are kept as raw pointers and are not deleted here.
    // They are used only while container_ lives, and TearDown resets container_ first.
    void setUpFeature(kit::ViewController* review) {
        namespace pf = platform::foundation;
        pf::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        kit::Image::setSearchDirectories({QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/Resources")});
        // The bundle's settings are copied with parse_link set to the loopback server's /parse
        // path. The copy is written to the temporary Setting.plist that the settings_ environment
        // entry names, so usage rows reach server_ and not a real service.
        auto settings = pf::PropertyList::readFile(KELVRA_BUNDLE_DIR "/Contents/Resources/Setting.plist");
        // A failed ASSERT in this void helper returns only from setUpFeature. The calling SetUp
        // goes on unless it checks for the failure itself.
        ASSERT_TRUE(settings && settings->dictionary());
        auto dict = *settings->dictionary();
        dict["parse_link"] = pf::PropertyList(server_.base() + "/parse");
        ASSERT_TRUE(pf::PropertyList(dict).writeFile((temp_.path() / "Setting.plist").string(),
                                                     pf::PropertyList::Format::Xml));
        std::filesystem::create_directories(home());
        // Installed before any controller is made, so that work they post to the main queue is run
        // from the Qt event loop that pump drives.
        kit::MainQueuePump::install();
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
        // Every proxy request answers with no proxy and a not-installed message, so no test
        // reaches a real helper. TearDown drops the override with resetForTesting.
        kelvra::PrivilegeHelper::shard().setProxyOverride([] {
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{
                nullptr, std::optional<std::string>("The helper is not installed")};
        });
        PreferenceService::setDuplicate(512);

        container_ = std::make_unique<FeaturesTabViewController>();
        home_ = new DuplicateFinderHomeViewController();
        done_ = new DuplicateFinderDoneViewController();
        container_->addChildViewController(home_);
        container_->addChildViewController(review);
        container_->addChildViewController(done_);
        // The millisecond transition and delays are kept short so that the pumpUntil waits in the
        // tests end quickly. Tests wait on outcomes rather than on fixed times.
        container_->setTransitionDuration(20);
        home_->scanDoneDelayMs = 10;
        done_->startDelayMs = 10;
        container_->view()->resize(780, 600);
        container_->view()->show();
        // Gives the shown container one short run of the event loop so it is laid out before the
        // test body starts.
        pump();
    }
    // The scan and clean services are shared objects that outlive each test. Their delegates are
    // cleared and cleanEntry is restored because tests replace it with a scripted lambda. The look
    // is set back to Light because tests switch to dark with useLook.
    void TearDown() override {
        container_.reset();
        DuplicateFinderScanSerive::shared().setScanDelegate(nullptr);
        DuplicateFinderCleanService::shared().setCleanDelegate(nullptr);
        DuplicateFinderCleanService::shared().cleanEntry = &kelvra::CleanService::cleanDuplicateAndSimilarCategorys;
        kelvra::PrivilegeHelper::shard().resetForTesting();
        AppDelegate::sessionService.reset();
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    std::filesystem::path home() const { return temp_.path() / "home"; }
    // Runs the event loop for at most 10 ms per pass and checks done after each pass, up to the
    // deadline (20 s by default). The check after expiry still returns true for a condition met
    // during the last pass.
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
        for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done()) return true;
        }
        return done();
    }
    // A condition that never holds, so this always runs the loop for the whole time; pump(60)
    // spins for about 60 ms.
    static void pump(int milliseconds = 60) { pumpUntil([] { return false; }, milliseconds); }

    // Usage rows that reached the server, in order.
    std::vector<nlohmann::json> events() {
        std::vector<nlohmann::json> rows;
        for (const auto& request : server_.requests()) {
            // With exceptions off, a body that is not JSON parses to a discarded value. is_object
            // rejects it, so such requests are skipped rather than thrown on.
            auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event") && row["event"].is_string()) rows.push_back(std::move(row));
        }
        return rows;
    }
    std::vector<std::string> eventNames() {
        std::vector<std::string> names;
        for (const auto& row : events()) names.push_back(row["event"].get<std::string>());
        return names;
    }
    // Keeps the last matching row. If none arrives within the default 20 s, it returns a null
    // json, which callers check with is_null.
    nlohmann::json waitForEvent(const std::string& name) {
        nlohmann::json found;
        pumpUntil([&] {
            for (const auto& row : events()) {
                if (row["event"] == name) found = row;
            }
            return !found.is_null();
        });
        return found;
    }
    // Pumps 120 ms first so that layout and any restyle have been drawn before the view is grabbed
    // under app_tests/duplicates with the given name.
    QImage grabScreen(kit::ViewController* screen, const QString& name) {
        pump(120);
        return screengrab::grab(*screen->view(), QStringLiteral("app_tests/duplicates"), name);
    }

    // Declared before the environment entries because members initialise in declaration order and
    // each entry uses temp_.path(). Destruction runs in reverse, so the variables are restored
    // before the directory goes.
    testsupport::TempDir temp_;
    testsupport::ScopedEnv homeEnv_{"HOME", (temp_.path() / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (temp_.path() / "cache").string()};
    testsupport::ScopedEnv root_{"KELVRA_ROOT", (temp_.path() / "root").string()};
    testsupport::ScopedEnv settings_{"KELVRA_SETTINGS", (temp_.path() / "Setting.plist").string()};
    LoopbackServer server_;
    // For the fixture's lifetime the ScopedService members install these scripted objects. Tests
    // enqueue answers on alerts_ and chooser_ and read back what was shown or asked.
    std::shared_ptr<kit::ScriptedAlertPresenter> alerts_ = std::make_shared<kit::ScriptedAlertPresenter>();
    kit::ScopedService<kit::AlertPresenter> installedAlerts_{alerts_};
    std::shared_ptr<kit::ScriptedFileChooser> chooser_ = std::make_shared<kit::ScriptedFileChooser>();
    kit::ScopedService<kit::FileChooser> installedChooser_{chooser_};
    std::unique_ptr<FeaturesTabViewController> container_;
    DuplicateFinderHomeViewController* home_ = nullptr;
    DuplicateFinderDoneViewController* done_ = nullptr;
};
