/*
 * Gives each similar-image test a freshly built tool container in its own 780 by 520 window,
 * together with a home, a settings file, a usage server, an alert presenter and a folder chooser
 * that all belong to the test. SetUp writes the settings file and installs the main-queue pump and
 * a session service. It then moves the permission probe, saves the scan and clean drivers' entries
 * and zeroes the slide time, and only after all that calls open. TearDown calls close first and
 * then undoes those swaps. open and close can also be called in the middle of a test, and rows
 * reads back every usage row the screens sent.
 */
#pragma once

#include "../../../../ScreenFixture.h"
#include "../../../../Service/ScanService/SimilarTree.h"
#include "../../../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageHomeViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageViewController.h"
#include "Service/CleanService/SimilarImageFinderCleanService.h"
#include "Service/PermissionService.h"
#include "Service/ScanService/SimilarImageFinderScanService.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "kit/AlertPresenter.h"
#include "kit/Builder.h"
#include "kit/FileChooser.h"
#include "kit/Image.h"
#include "kit/Injectable.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/PropertyList.h"

#include <nlohmann/json.hpp>

#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The similar-image tool's container alone in a window of the overlay's size (Back finds no overlay
// host there), over a temporary home; usage rows go to a loopback server, alerts and the folder
// chooser are scripted, slides and delays take no time. The process-wide drivers get their engine
// entries back after each test.
class SimilarImageFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Created before anything reads it, because homeEnv_ already points HOME here and the
        // probe path below lives under it.
        std::filesystem::create_directories(home());
        // The settings file named by KELVRA_SETTINGS sends usage rows to the loopback server's
        // /parse path, which is where rows() collects them.
        platform::foundation::PropertyList::Dictionary settings{
            {"parse_link", platform::foundation::PropertyList(parse_.base() + "/parse")}};
        ASSERT_TRUE(platform::foundation::PropertyList(settings).writeFile(
            settingsFile_.string(), platform::foundation::PropertyList::Format::Xml));
        // Image lookups resolve against the built bundle's resources, so the screens load their
        // real artwork.
        kit::Image::setSearchDirectories({QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/Resources")});
        kit::MainQueuePump::install();
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        // A fresh session service for each test; its actionsTimes count is the number of requests
        // rows() waits for.
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
        // The real probe path is kept and replaced by a file under the temporary home; tests that
        // need access refused point it at a folder instead.
        savedProbe_ = PermissionService::default_().userHomeFolderPath;
        PermissionService::default_().userHomeFolderPath = (home() / "Library/Safari/History.db").string();
        // Tests replace these process-wide driver entries with held or canned ones, so the
        // originals are kept here and written back in TearDown.
        savedScanEntry_ = SimilarImageFinderScanService::shared().scanEntry;
        savedCleanEntry_ = SimilarCleanService::shared().cleanEntry;
        SimilarImageViewController::transitionDurationMs = 0;
        // Called last, so the controllers it builds see every service and setting swapped above.
        open();
    }
    void TearDown() override {
        // The container is closed before any global is restored, so no live controller can see a
        // half-restored state.
        close();
        SimilarImageFinderScanService::shared().scanEntry = savedScanEntry_;
        SimilarCleanService::shared().cleanEntry = savedCleanEntry_;
        // The slide time is set back to 250 ms by value rather than from a saved copy.
        SimilarImageViewController::transitionDurationMs = 250;
        PermissionService::default_().userHomeFolderPath = savedProbe_;
        AppDelegate::sessionService.reset();
        storeTheme(std::nullopt);
        ScreenFixture::TearDown();
    }

    // Lies under the fixture's temporary directory; the member initialisers below also use it for
    // HOME.
    std::filesystem::path home() const { return temp_.path() / "home"; }

    // A new container, as after a restart of the application.
    void open() {
        // Registered before the builder is asked for a controller by this identifier.
        SimilarImageViewController::registerController();
        container_ = qobject_cast<SimilarImageViewController*>(
            kit::Builder::shared().instantiateController(QString::fromLatin1(SimilarImageViewController::identifier)));
        ASSERT_NE(container_, nullptr);
        // With zero margins and a fixed 780 by 520 size, the container fills the window; the
        // screenshot test checks exactly that size.
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(container_->view());
        window_->resize(780, 520);
        window_->show();
        // The tab controller appears only after main-queue work runs, so the pump waits for it.
        ASSERT_TRUE(pumpUntil([&] { return container_->tabViewController != nullptr; }));
        tabs_ = container_->tabViewController;
        // Child order gives 0 for home, 1 for review and 2 for done; tests compare
        // selectedTabViewItemIndex with these indices.
        home_ = qobject_cast<SimilarImageHomeViewController*>(tabs_->childViewControllers()[0]);
        review_ = qobject_cast<FeatureDoingViewController*>(tabs_->childViewControllers()[1]);
        done_ = qobject_cast<SimilarImageDoneViewController*>(tabs_->childViewControllers()[2]);
        ASSERT_TRUE(home_ && review_ && done_);
        // Without this the done screen would wait before it starts cleaning.
        done_->startDelay = std::chrono::milliseconds(0);
    }
    void close() {
        // The window is hidden and the container deleted before the window goes. The final pump
        // runs whatever the teardown queued, so a following open starts clean.
        if (window_) window_->hide();
        delete container_;
        container_ = nullptr;
        window_.reset();
        pump();
    }

    std::vector<nlohmann::json> rows() {
        // Waits until the server has received as many requests as the session service counted.
        // EXPECT rather than ASSERT means a short count still returns the rows that did arrive, in
        // the order they were received.
        EXPECT_TRUE(parse_.waitForRequests(static_cast<size_t>(AppDelegate::sessionService->actionsTimes())));
        std::vector<nlohmann::json> result;
        for (const auto& request : parse_.requests()) result.push_back(nlohmann::json::parse(request.body));
        return result;
    }
    std::vector<std::string> events() {
        std::vector<std::string> names;
        // Only the event name of each row, in arrival order.
        for (const auto& row : rows()) names.push_back(row["event"]);
        return names;
    }
    // Looks up the localized string for a key, the same way the screens do.
    static QString text(const char* key) { return LocalizationInfo::valueOf(QString::fromUtf8(key)); }

    std::filesystem::path settingsFile_ = temp_.path() / "settings.plist";
    // Both variables are set for the test's lifetime, before SetUp runs, because they are members.
    testsupport::ScopedEnv settingsEnv_{"KELVRA_SETTINGS", settingsFile_.string()};
    testsupport::ScopedEnv homeEnv_{"HOME", home().string()};
    LoopbackServer parse_;
    // The scripted presenter and chooser are installed as the services the screens use. Tests
    // queue chooser replies on chooser_ and read alerts_->shown() to see what was raised.
    std::shared_ptr<kit::ScriptedAlertPresenter> alerts_ = std::make_shared<kit::ScriptedAlertPresenter>();
    kit::ScopedService<kit::AlertPresenter> alertService_{alerts_};
    std::shared_ptr<kit::ScriptedFileChooser> chooser_ = std::make_shared<kit::ScriptedFileChooser>();
    kit::ScopedService<kit::FileChooser> chooserService_{chooser_};
    // Owns the window. The container is deleted by hand in close, and tabs_, home_, review_ and
    // done_ point into it, so they become stale once close runs.
    std::unique_ptr<QWidget> window_;
    SimilarImageViewController* container_ = nullptr;
    FeaturesTabViewController* tabs_ = nullptr;
    SimilarImageHomeViewController* home_ = nullptr;
    FeatureDoingViewController* review_ = nullptr;
    SimilarImageDoneViewController* done_ = nullptr;
    // Values captured in SetUp and written back in TearDown.
    std::string savedProbe_;
    SimilarImageFinderScanService::SimilarEntry savedScanEntry_;
    SimilarCleanService::CleanEntry savedCleanEntry_;
};
