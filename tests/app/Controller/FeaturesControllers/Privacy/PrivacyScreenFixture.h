/*
 * Builds a throwaway application bundle for the privacy screen tests and runs them against it.
 * SetUp copies the built Info.plist, links every resource except Setting.plist, and writes a
 * Setting.plist whose parse_link points at the loopback server. It then points the main bundle and
 * image lookup at the copy. The environment scopes are members, so HOME, the XDG folders and the
 * root prefix are redirected before SetUp runs and put back after TearDown. A test calls
 * showContainer before touching the container; events and waitForEvents read what the server has
 * received.
 */
#pragma once

#include "../../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "KelvraVersion.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyStoryboard.h"
#include "ScreenGrab.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "Service/SessionService.h"
#include "TempDir.h"
#include "Util/UIInfo.h"
#include "kit/Builder.h"
#include "kit/Image.h"
#include "kit/MainQueuePump.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDeadlineTimer>

#include <filesystem>
#include <memory>

// The privacy container in a window of its own over the built bundle's resources, usage rows going
// to a loopback server, and a home, configuration, data folder and root prefix in a temporary tree.
class PrivacyScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        using platform::foundation::PropertyList;
        // HOME is pointed here by homeEnv_, and the folder itself is created here.
        fs::create_directories(home_);
        const fs::path built = fs::path(KELVRA_BUNDLE_DIR) / "Contents";
        const fs::path contents = temp_.path() / "Kelvra Virezar.app" / "Contents";
        fs::create_directories(contents / "Resources");
        fs::copy_file(built / "Info.plist", contents / "Info.plist");
        for (const auto& entry : fs::directory_iterator(built / "Resources")) {
            // Setting.plist is left out so that a rewritten copy can take its place; every other
            // resource is linked rather than copied.
            if (entry.path().filename() != "Setting.plist") {
                fs::create_symlink(entry.path(), contents / "Resources" / entry.path().filename());
            }
        }
        auto settings = PropertyList::readFile((built / "Resources" / "Setting.plist").string());
        // A fatal assertion in SetUp ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(settings && settings->dictionary());
        auto dict = *settings->dictionary();
        // Only parse_link changes, so every other key of the built settings survives the rewrite.
        dict["parse_link"] = PropertyList(server_.base() + "/parse");
        ASSERT_TRUE(PropertyList(dict).writeFile((contents / "Resources" / "Setting.plist").string(),
                                                 PropertyList::Format::Xml));
        // The root is the .app folder itself, not its Contents.
        platform::foundation::Bundle::setMainBundleRootForTesting((temp_.path() / "Kelvra Virezar.app").string());
        kit::Image::setSearchDirectories({QString::fromStdString((contents / "Resources").string())});
        kit::MainQueuePump::install();
        // The executable path lookup is replaced with one that always yields an empty optional.
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
        // The previous provider is kept for TearDown. The lambda returns a copy of `running` at
        // each call, so a test may change `running` after SetUp.
        previousProvider_ = kit::Workspace::shared().setRunningApplicationsProvider([this] { return running; });
        registerPrivacyStoryboard();
    }
    void TearDown() override {
        // The window goes first; the container and its view are parented to it, so Qt deletes them
        // with it.
        window_.reset();
        // The driver outlives the test: a scan still running must not reach a later test's screen.
        platform::dispatch::runMainUntil([] { return !QVPrivacyScanService::shared().isRunning(); },
                                         std::chrono::seconds(20));
        // The delegate is cleared only after the wait above, once the scan has stopped or 20
        // seconds have passed.
        QVPrivacyScanService::shared().setScanDelegate(nullptr);
        kit::Workspace::shared().setRunningApplicationsProvider(previousProvider_);
        AppDelegate::sessionService.reset();
        // The look goes back to Light so that a test which switched it cannot leak it into the
        // next one.
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    // The container from its builder entry, filling a shown 780 × 600 window.
    FeaturesTabViewController* showContainer() {
        window_ = std::make_unique<QWidget>();
        window_->resize(780, 600);
        container_ = qobject_cast<FeaturesTabViewController*>(
            kit::Builder::shared().instantiateController(QStringLiteral("Privacy")));
        // EXPECT is used here rather than ASSERT, because gtest's fatal assertions only compile in
        // functions returning void.
        EXPECT_NE(container_, nullptr);
        if (!container_) return nullptr;
        container_->setParent(window_.get());
        // A 20 ms transition keeps slides between child screens short.
        container_->setTransitionDuration(20);
        container_->view()->setParent(window_.get());
        container_->view()->setGeometry(0, 0, 780, 600);
        window_->show();
        container_->view()->show();
        // This waits up to 10 seconds for the first child screen to appear. The container is
        // returned even if the wait times out.
        pumpUntil([&] { return container_->childViewControllers()[0]->isAppeared(); });
        return container_;
    }

    // Events are processed in 10 ms slices until `done` holds or the deadline expires. A final
    // check after expiry counts a condition met during the last slice. With 0 ms the loop is
    // skipped and `done` is checked once.
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds = 10000) {
        for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done()) return true;
        }
        return done();
    }
    // The condition is never true, so this runs the event loop for the whole period.
    static void pump(int milliseconds = 50) { pumpUntil([] { return false; }, milliseconds); }

    // The usage rows received so far whose event starts with "Privacy:", as "event|info".
    std::vector<std::string> events() {
        std::vector<std::string> rows;
        for (const auto& request : server_.requests()) {
            // With exceptions off, a body that is not JSON parses to a discarded value, which
            // is_object rejects.
            const auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event")) {
                const std::string event = row["event"];
                // `rfind(prefix, 0) == 0` is a starts-with test. A missing eventInfo gives an
                // empty tail; for example "Privacy:X" with no info becomes "Privacy:X|".
                if (event.rfind("Privacy:", 0) == 0) rows.push_back(event + "|" + row.value("eventInfo", std::string()));
            }
        }
        return rows;
    }
    bool waitForEvents(std::size_t count) {
        // Every request is parsed again on each pump slice.
        return pumpUntil([&] { return events().size() >= count; });
    }

    // Members are built in declaration order, so temp_ must precede home_ and the environment
    // scopes that use its path.
    testsupport::TempDir temp_;
    std::filesystem::path home_ = temp_.path() / "home";
    testsupport::ScopedEnv homeEnv_{"HOME", home_.string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / ".config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / ".local/share").string()};
    testsupport::ScopedEnv root_{"KELVRA_ROOT", (temp_.path() / "root").string()};
    LoopbackServer server_;
    // This is what the running-applications provider installed in SetUp returns.
    std::vector<kit::RunningApplicationPtr> running;
    kit::Workspace::RunningApplicationsProvider previousProvider_;
    std::unique_ptr<QWidget> window_;
    FeaturesTabViewController* container_ = nullptr;
};
