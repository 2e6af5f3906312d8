/*
 * Tests the FDA guide: one shared window whose latest close handler runs only when the user closes
 * it, its title-bar buttons, its help-page buttons, the application path carried by its icon, its
 * look in both themes, and the drag that starts from the icon. The guide is reached through
 * FDAWindowController's static controller, which showWindow creates once and then reuses.
 * RecordingDragImageView sends synthetic mouse events straight to the view and records drag
 * sessions instead of starting them.
 */
#include "Controller/OtherControllers/FDAViewController.h"
#include "Controller/OtherControllers/FDAWindowController.h"

#include "../../ScreenFixture.h"
#include "AppDelegate/AppDelegate.h"
#include "Service/PermissionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/SwitchThemeUtil.h"
#include "View/DragImageView.h"
#include "View/Window/MainWindow.h"
#include "kit/Image.h"
#include "kit/UrlOpener.h"
#include "platform/foundation/PropertyList.h"

#include <QMouseEvent>

#include <vector>

namespace {

class FDAGuideTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Images are looked up in the built bundle's resources so the icon and other assets load.
        kit::Image::setSearchDirectories({QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/Resources")});
    }
    void TearDown() override {
        // The controller is static and is reused by later tests, so its window is hidden rather
        // than destroyed.
        if (FDAWindowController::controller && FDAWindowController::controller->window()->isVisible()) {
            FDAWindowController::controller->window()->hide();
        }
        ScreenFixture::TearDown();
    }
    // nullptr until showWindow has made the controller.
    static FDAViewController* content() {
        return FDAWindowController::controller
                   ? qobject_cast<FDAViewController*>(FDAWindowController::controller->contentViewController())
                   : nullptr;
    }
    static QWidget* window() { return FDAWindowController::controller->window(); }
};

}  // namespace

TEST_F(FDAGuideTest, OneWindowWhoseLatestHandlerRunsOnceForEachUserClose) {
    std::vector<int> ran;
    FDAWindowController::showWindow([&] { ran.push_back(1); });
    ASSERT_NE(FDAWindowController::controller, nullptr);
    FDAWindowController* first = FDAWindowController::controller;
    QWidget* guide = window();
    ASSERT_TRUE(pumpUntil([&] { return guide->isVisible(); }));
    // A second call while the guide is shown reuses the window and replaces the handler.
    FDAWindowController::showWindow([&] { ran.push_back(2); });
    EXPECT_EQ(FDAWindowController::controller, first) << "a second call reuses the guide";
    EXPECT_EQ(window(), guide);

    guide->close();
    pump();
    // Closing ran a handler exactly once, and it was the second one.
    EXPECT_EQ(ran, std::vector<int>{2}) << "only the last handler, once";

    // The handler stays until the next call replaces it; each close runs the latest one.
    FDAWindowController::showWindow([&] { ran.push_back(3); });
    ASSERT_TRUE(pumpUntil([&] { return guide->isVisible(); }));
    guide->close();
    pump();
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));

    // Hidden without a close, or closed while the application quits: not the user's choice.
    FDAWindowController::showWindow([&] { ran.push_back(4); });
    guide->hide();
    pump();
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    FDAWindowController::showWindow([&] { ran.push_back(5); });
    // After mainWindowWillClose the application counts as quitting, so the following close runs no
    // handler; isTerminating is reset below so later tests see a running application.
    AppDelegate::mainWindowWillClose();
    guide->close();
    pump();
    AppDelegate::isTerminating = false;
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
}

TEST_F(FDAGuideTest, GuideKeepsOnlyTheCloseButtonAndItsButtonsOpenTheHelpPage) {
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> guard(opener);
    FDAWindowController::showWindow([] {});
    auto* main = qobject_cast<MainWindow*>(window());
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->standardWindowButton(TitleStripWindow::WindowButton::Close)->isHidden());
    EXPECT_TRUE(main->standardWindowButton(TitleStripWindow::WindowButton::Miniaturize)->isHidden());
    EXPECT_TRUE(main->standardWindowButton(TitleStripWindow::WindowButton::Zoom)->isHidden());

    FDAViewController* guide = content();
    ASSERT_NE(guide, nullptr);
    guide->openSystemPreferencesButton->click();
    guide->rightOpenSystemPreferencesButton->click();
    ASSERT_EQ(opener->opened.size(), 2u);
    // Both buttons open the same help address; the recording opener prevents a real browser
    // launch.
    for (const QUrl& url : opener->opened) EXPECT_EQ(url, QUrl(PermissionService::helpPageAddress));
    EXPECT_EQ(guide->openSystemPreferencesButton->title(), LocalizationInfo::valueOf("fda_open_system_preferences"));
    EXPECT_EQ(guide->titleLabel->stringValue(), "Clean more with Full Disk Access");
    EXPECT_EQ(guide->stepThreeLabel->stringValue(), LocalizationInfo::valueOf("fda_third_step"));
    // Shows the key came back translated rather than as itself.
    EXPECT_NE(guide->stepThreeLabel->stringValue(), "fda_third_step") << "the bundle has the text";
}

TEST_F(FDAGuideTest, IconCarriesTheRunningBundleOrAnAbsoluteSettingPath) {
    FDAWindowController::showWindow([] {});
    FDAViewController* guide = content();
    ASSERT_NE(guide, nullptr);
    // The shipped setting names the folder only: the running bundle stands in for it.
    EXPECT_EQ(guide->dragImageView->appPath, QString(KELVRA_BUNDLE_DIR));

    const auto settings = temp_.path() / "settings.plist";
    ASSERT_TRUE(platform::foundation::PropertyList(
                    platform::foundation::PropertyList::Dictionary{
                        {"app_path", platform::foundation::PropertyList("/opt/Kelvra Virezar.app")}})
                    .writeFile(settings.string(), platform::foundation::PropertyList::Format::Xml));
    // KELVRA_SETTINGS names an overlay settings file whose absolute app_path is used once
    // updateView runs again.
    testsupport::ScopedEnv overlay("KELVRA_SETTINGS", settings.string());
    guide->updateView();
    EXPECT_EQ(guide->dragImageView->appPath, "/opt/Kelvra Virezar.app");
}

TEST_F(FDAGuideTest, ScreenshotsInBothLooksShowTheIconAndFollowTheTheme) {
    FDAWindowController::showWindow([] {});
    double lightness[2] = {0, 0};
    for (bool dark : {false, true}) {
        const QString look = dark ? "Dark" : "Light";
        SwitchThemeUtil::changeTheme(dark ? 1 : 0);
        pump();
        FDAViewController* guide = content();
        ASSERT_NE(guide, nullptr);
        const QImage image = screengrab::grab(*window(), "app_tests/fda-guide", "FDAGuide-" + look);
        ASSERT_FALSE(image.isNull());
        lightness[dark ? 1 : 0] = screengrab::meanLightness(image);
        // The icon's rectangle in window coordinates, so it can be cut out of the window grab.
        const QRect icon(guide->dragImageView->mapTo(window(), QPoint(0, 0)), guide->dragImageView->size());
        EXPECT_FALSE(screengrab::isOneFlatColour(image.copy(icon))) << "the application icon is drawn";
        EXPECT_EQ(guide->dragImageView->image().size(), QSize(128, 128));
        const QRect steps(guide->stepOneLabel->mapTo(window(), QPoint(0, 0)), guide->stepOneLabel->size());
        EXPECT_FALSE(screengrab::isOneFlatColour(image.copy(steps))) << "step one's text is drawn";
    }
    EXPECT_LT(lightness[1], lightness[0]);
    // Back to the light theme for later tests.
    SwitchThemeUtil::changeTheme(0);
}

namespace {

class RecordingDragImageView : public DragImageView {
public:
    using DragImageView::DragImageView;
    std::vector<DraggingItem> drags;
    // press and drag send events directly to the view, so no window hit-testing is involved.
    void press(QPointF at) { deliver(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void drag(QPointF to) { deliver(QEvent::MouseMove, to, Qt::LeftButton); }

protected:
    // Records the item instead of starting a system drag, so the test can inspect its URL, frame
    // and image.
    void beginDraggingSession(const DraggingItem& item) override { drags.push_back(item); }

private:
    void deliver(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // A move has no causing button but carries Left in buttons, as in a real drag; a press has
        // Left as both.
        QMouseEvent event(type, at, mapTo(window(), at), mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(this, &event);
    }
};

}  // namespace

TEST_F(FDAGuideTest, DragStartsAtThreePointsWithOneFileUrlAndAScaledCopyOfTheIcon) {
    QWidget host;
    auto* view = new RecordingDragImageView(&host);
    view->setGeometry(20, 30, 128, 128);
    view->initial("/opt/Kelvra Virezar.app");

    // A move with no press before it starts nothing.
    view->drag({64, 64});
    EXPECT_TRUE(view->drags.empty()) << "no press yet";
    view->press({64, 64});
    // Pressed and moved 2.9 points, yet with no image set there is nothing to drag.
    view->drag({66.9, 64});
    EXPECT_TRUE(view->drags.empty()) << "no image to drag";

    view->setImage(kit::Image::named("AppIcon"));
    ASSERT_EQ(view->image().size(), QSize(128, 128));
    view->press({64, 64});
    view->drag({66.9, 64});
    EXPECT_TRUE(view->drags.empty()) << "2.9 points";
    // From the press at (64,64) to (64,67) is exactly 3 points, which is enough to start the drag.
    view->drag({64, 67});
    ASSERT_EQ(view->drags.size(), 1u) << "3.0 points";
    // Further moves within the same press start no second drag.
    view->drag({80, 80});
    EXPECT_EQ(view->drags.size(), 1u) << "one press, one drag";

    const DragImageView::DraggingItem& item = view->drags.front();
    EXPECT_EQ(item.url, QUrl::fromLocalFile("/opt/Kelvra Virezar.app"));
    EXPECT_TRUE(item.url.isLocalFile());
    // A 128-point icon drags at about 63.22 points and a 512-point one at 81.28, so the dragged
    // size grows far more slowly than the icon.
    EXPECT_NEAR(item.frame.width(), 63.22, 0.01);
    EXPECT_NEAR(item.frame.height(), 63.22, 0.01);
    EXPECT_EQ(item.frame.center(), QPointF(64, 64)) << "centred on the press";
    EXPECT_FALSE(item.image.isNull());

    // The icon keeps its size, so the next drag is as large as the first.
    EXPECT_EQ(view->image().size(), QSize(128, 128));
    // A fresh press at (10,10) with a 10-point move starts a second drag of the same size.
    view->press({10, 10});
    view->drag({10, 20});
    ASSERT_EQ(view->drags.size(), 2u);
    EXPECT_NEAR(view->drags.back().frame.width(), 63.22, 0.01);

    EXPECT_NEAR(DragImageView::draggedSize({512, 512}).width(), 81.28, 0.01);
    // The operation mask is the same for both argument values.
    EXPECT_EQ(DragImageView::draggingSessionSourceOperationMask(true),
              DragImageView::draggingSessionSourceOperationMask(false));
}
