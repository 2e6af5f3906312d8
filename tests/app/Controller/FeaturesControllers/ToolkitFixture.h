/*
 * Fixture that gives each toolkit test a page in its own window. SetUp writes a settings file
 * whose parse link is the loopback server, sets the image search path, installs the main-queue
 * pump and a fresh session service, and shortens animations. TearDown undoes those steps in
 * reverse. showPage builds the window and page, and open clicks a card and waits until the mask
 * host holds the tool. events and waitForEvents turn the server's received bodies into event
 * names. The scripted alert presenter and file chooser stay installed for as long as the fixture
 * exists.
 */
#pragma once

#include "../../ScreenFixture.h"
#include "../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/ToolkitViewController.h"
#include "Controller/OtherControllers/MaskViewController.h"
#include "Service/SessionService.h"
#include "View/Window/ToolOverlayWindow.h"
#include "kit/AlertPresenter.h"
#include "kit/FileChooser.h"
#include "kit/Image.h"
#include "kit/Injectable.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/PropertyList.h"

#include <nlohmann/json.hpp>

#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

// The toolkit page in a window of the main window's size, usage rows going to a loopback server,
// scripted alerts and file choosers, and short animations.
class ToolkitFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        platform::foundation::PropertyList::Dictionary settings;
        // The settings dictionary holds a single key whose value is the server's base address plus
        // /parse.
        settings["parse_link"] = platform::foundation::PropertyList(server_.base() + "/parse");
        // The file is written as XML to the path that settingsEnv_ exports; if the write fails,
        // ASSERT_TRUE ends SetUp and none of the later steps run.
        ASSERT_TRUE(platform::foundation::PropertyList(settings).writeFile(settingsFile_,
                                                                           platform::foundation::PropertyList::Format::Xml));
        kit::Image::setSearchDirectories({QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/Resources")});
        kit::MainQueuePump::install();
        // Every session service made in these tests gets no running executable path, because the
        // lambda returns an empty optional.
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        // Each test gets its own service, which TearDown resets.
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
        ToolkitViewController::registerController();
        // A 20 ms animation keeps the pumpUntil waits short; TearDown restores 500.
        AnimateView::animationDurationMs = 20;
    }
    void TearDown() override {
        // The window and everything in it are destroyed before the session service is reset.
        window_.reset();
        AppDelegate::sessionService.reset();
        AnimateView::animationDurationMs = 500;
        ScreenFixture::TearDown();
    }

    // The page shown in a 980 × 640 window; the cards' fades shortened.
    ToolkitViewController* showPage() {
        window_ = std::make_unique<QWidget>();
        window_->resize(980, 640);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(200, 0, 0, 0);  // where the sidebar would be
        page_ = new ToolkitViewController(window_.get());
        layout->addWidget(page_->view());
        window_->show();
        // Pumping lets the page lay out and create its panels before their hover durations are
        // changed below.
        pump();
        // Any of the three panels may still be null, so each one is checked; 10 ms keeps the hover
        // fades short.
        for (ToolKitPanel* panel : {page_->shredderPanel.data(), page_->extensionPanel.data(),
                                    page_->similarPhotoPanel.data()}) {
            if (panel) panel->hoverDurationMs = 10;
        }
        return page_;
    }
    ToolOverlayWindow* overlay() const {
        // Only a direct child of the window counts as the overlay; with no window the result is
        // null.
        return window_ ? window_->findChild<ToolOverlayWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Opens the tool of `panel` and waits until its container is in the panel.
    bool open(ToolKitPanel* panel) {
        // The press lands at (20, 20) inside the panel, and the global position is mapped to
        // match.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), panel->mapToGlobal(QPointF(20, 20)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &press);
        MaskViewController* host = page_->maskViewController();
        // This is true once the host has an inner controller and is that controller's parent, or
        // false if pumpUntil gives up first.
        return pumpUntil([&] {
            return host->insideViewController && host->insideViewController->parentViewController() == host;
        });
    }
    bool closedAndGone() {
        // The tool counts as closed when the window has no direct ToolOverlayWindow child left.
        return pumpUntil([&] { return overlay() == nullptr; });
    }
    // The events of the rows received so far, in order.
    std::vector<std::string> events() {
        std::vector<std::string> names;
        for (const auto& request : server_.requests()) {
            // The parse runs with no callback and with exceptions off, so a body that is not JSON
            // yields a discarded value and is skipped, as is any object with no event key.
            const auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event")) names.push_back(row["event"]);
        }
        return names;
    }
    // Rows are sent off the main thread: waits for `count` of them.
    std::vector<std::string> waitForEvents(size_t count) {
        // The call waits on the server for `count` requests, then rereads every request received
        // so far.
        server_.waitForRequests(count);
        return events();
    }
    static void grabPage(QWidget& widget, const QString& name, QImage* out = nullptr) {
        // The image is stored under app_tests/toolkit with the given name; a null grab fails the
        // test and the message names the shot.
        QImage image = screengrab::grab(widget, QStringLiteral("app_tests/toolkit"), name);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        if (out) *out = image;
    }

    LoopbackServer server_;
    // This member must stay declared before settingsEnv_, which reads it during member
    // initialization.
    std::string settingsFile_ = (temp_.path() / "settings.plist").string();
    testsupport::ScopedEnv settingsEnv_{"KELVRA_SETTINGS", settingsFile_};
    // These scoped services replace the alert presenter and file chooser for the fixture's
    // lifetime.
    kit::ScopedService<kit::AlertPresenter> alerts_{std::make_shared<kit::ScriptedAlertPresenter>()};
    kit::ScopedService<kit::FileChooser> chooser_{std::make_shared<kit::ScriptedFileChooser>()};
    std::unique_ptr<QWidget> window_;
    // The page is owned by window_ through the layout; showPage sets it.
    ToolkitViewController* page_ = nullptr;
};
