/*
 * Tests window support: the DispatchUntil gate, the order of the title bar accessory's setup
 * hooks, frameless windows that override the caller's flags, title strip button layout, window
 * controller defaults, and screenshots in both looks. TestWindowController builds a window of the
 * given class with a 420x260 frame. The fixture's showWindow stores the theme, sets a
 * BackgroundScreen as content, shows and pumps, then returns the window cast to its class.
 */
#include "Controller/SuperControllers/SuperViewController.h"
#include "Controller/SuperControllers/SuperWindowController.h"
#include "Util/UIUtil.h"
#include "View/Window/CommonWindow.h"
#include "View/Window/DispatchUntil.h"
#include "View/Window/MainWindow.h"
#include "View/Window/TitlebarAccessoryViewController.h"
#include "tests/app/ScreenFixture.h"

#include <QAbstractButton>

namespace {

// Records each setup hook's name in call order, so tests can check both the order and how often
// the layout defaults hook ran.
class CountingAccessory : public TitlebarAccessoryViewController {
public:
    std::vector<std::string> calls;

protected:
    void setupUI() override { calls.push_back("UI"); }
    void setupLayout() override { calls.push_back("Layout"); }
    void setupHandlers() override { calls.push_back("Handlers"); }
    void setupDefaults() override { calls.push_back("Defaults"); }
    void setupLayoutDefaults() override { calls.push_back("LayoutDefaults"); }
};

// A content screen painting the window background of the current look.
class BackgroundScreen : public SuperViewController {
public:
    // Calls the base first, then paints the current look's MainWindowBackgroundColor, so
    // screenshots can be compared against that colour.
    void viewWillAppear() override {
        SuperViewController::viewWillAppear();
        UIUtil::instance().setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    }
};

template <class Window>
class TestWindowController : public SuperWindowController {
public:
    void loadWindow() override { setWindow(new Window(QRect(0, 0, 420, 260))); }
};

// Number of times `name` appears in the recorded calls.
int countOf(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

}  // namespace

class WindowsTest : public ScreenFixture {
protected:
    template <class Window>
    Window* showWindow(TestWindowController<Window>& controller, bool dark) {
        // Theme 1 is stored for dark and 0 for light before the window is shown.
        storeTheme(dark ? 1 : 0);
        controller.setContentViewController(new BackgroundScreen());
        controller.showWindow();
        pump();
        // qobject_cast gives null if the controller's window is not of class Window.
        return qobject_cast<Window*>(controller.window());
    }
};

TEST_F(WindowsTest, DispatchUntilRunsItsBlockOnlyUntilFulfilled) {
    DispatchUntil gate;
    int runs = 0;
    // Before fulfil, every call runs its block. Fulfilling twice is accepted, and afterwards
    // blocks are skipped.
    gate.performIfNeeded([&] { ++runs; });
    gate.performIfNeeded([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    gate.fulfill();
    gate.fulfill();
    EXPECT_TRUE(gate.isFulfilled());
    gate.performIfNeeded([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

TEST_F(WindowsTest, AccessoryRunsItsHooksInOrderAndItsLayoutHookOnlyBeforeFirstShow) {
    CountingAccessory accessory;
    QWidget* view = accessory.view();
    // Asking for view() runs four hooks in this order. LayoutDefaults is not among them; it runs
    // on each LayoutRequest before the first show.
    EXPECT_EQ(accessory.calls, (std::vector<std::string>{"UI", "Layout", "Handlers", "Defaults"}));
    QEvent layoutRequest(QEvent::LayoutRequest);
    QApplication::sendEvent(view, &layoutRequest);
    QApplication::sendEvent(view, &layoutRequest);
    EXPECT_EQ(countOf(accessory.calls, "LayoutDefaults"), 2);

    view->show();
    // Once the view has appeared, the layout hook counts as fulfilled, and later layout requests
    // after a resize no longer run it.
    ASSERT_TRUE(pumpUntil([&] { return accessory.isAppeared(); }));
    EXPECT_TRUE(accessory.isLayoutHookFulfilled());
    const int atShow = countOf(accessory.calls, "LayoutDefaults");
    view->resize(200, 9);
    QApplication::sendEvent(view, &layoutRequest);
    pump();
    EXPECT_EQ(countOf(accessory.calls, "LayoutDefaults"), atShow);
}

TEST_F(WindowsTest, WindowsAreFramelessAndResizableWhateverFlagsTheCallerPasses) {
    // Dialog with stay-on-top, and Popup, are passed on purpose. Both windows must still end up as
    // plain frameless Window types without stay-on-top, resizable (minimum differs from maximum),
    // and with an accessory controller.
    MainWindow main(QRect(10, 10, 500, 300), Qt::Dialog | Qt::WindowStaysOnTopHint);
    CommonWindow common(QRect(0, 0, 400, 300), Qt::Popup);
    for (TitleStripWindow* window : std::vector<TitleStripWindow*>{&main, &common}) {
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window->windowType(), Qt::Window);
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_NE(window->minimumSize(), window->maximumSize());
        ASSERT_NE(window->titleBarAccessoryViewController(), nullptr);
    }
    main.show();
    common.show();
    pump();
    // The accessory sits below the first 28 pixels: 9 high in the main window, 8 in the common
    // window. That makes the main title strip 28 + 9 = 37 high.
    EXPECT_EQ(main.titleBarAccessoryViewController()->view()->geometry(), QRect(0, 28, 500, 9));
    EXPECT_EQ(common.titleBarAccessoryViewController()->view()->geometry(), QRect(0, 28, 400, 8));
    EXPECT_EQ(main.titleStrip()->geometry(), QRect(0, 0, 500, 37));
}

TEST_F(WindowsTest, HiddenButtonsStayHiddenThroughLayoutPasses) {
    MainWindow window(QRect(0, 0, 500, 300));
    window.show();
    pump();
    auto* close = window.standardWindowButton(TitleStripWindow::WindowButton::Close);
    auto* mini = window.standardWindowButton(TitleStripWindow::WindowButton::Miniaturize);
    auto* zoom = window.standardWindowButton(TitleStripWindow::WindowButton::Zoom);
    // Buttons are 14x16 and placed 20 apart, at x 8, 28 and 48 with y 6.
    EXPECT_EQ(close->geometry(), QRect(8, 6, 14, 16));
    EXPECT_EQ(mini->pos(), QPoint(28, 6));
    EXPECT_EQ(zoom->pos(), QPoint(48, 6));

    // setButton keeps only close. Several resizes check that later layout passes neither show the
    // other two again nor move close.
    window.setButton(true, false, false);
    for (int width : {520, 640, 700}) {
        window.resize(width, 400);
        pump();
    }
    EXPECT_TRUE(close->isVisible());
    EXPECT_FALSE(mini->isVisible());
    EXPECT_FALSE(zoom->isVisible());
    EXPECT_EQ(close->pos(), QPoint(8, 6));

    CommonWindow common(QRect(0, 0, 400, 300));
    common.show();
    pump();
    // The common window puts its buttons at y 4 instead of 6 and shows no zoom button.
    EXPECT_EQ(common.standardWindowButton(TitleStripWindow::WindowButton::Close)->pos(), QPoint(8, 4));
    EXPECT_EQ(common.standardWindowButton(TitleStripWindow::WindowButton::Miniaturize)->pos(), QPoint(28, 4));
    EXPECT_FALSE(common.standardWindowButton(TitleStripWindow::WindowButton::Zoom)->isVisible());
}

TEST_F(WindowsTest, WindowControllerHidesTheTitleAndMovesByBackground) {
    TestWindowController<MainWindow> controller;
    // window() already gives the MainWindow built by loadWindow, without showWindow being called.
    auto* window = qobject_cast<MainWindow*>(controller.window());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isTitleVisible());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->hasFullSizeContentView());

    // Another window keeps its own title bar.
    class PlainController : public SuperWindowController {};
    PlainController plain;
    EXPECT_FALSE(plain.window()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(WindowsTest, ScreenshotsShowTheButtonsOverTheBackgroundInBothLooks) {
    for (bool dark : {false, true}) {
        const QString look = dark ? "Dark" : "Light";
        SCOPED_TRACE(look.toStdString());
        TestWindowController<MainWindow> controller;
        MainWindow* window = showWindow(controller, dark);
        ASSERT_NE(window, nullptr);
        const QColor background = UIInfo::defaults().nsColor("MainWindowBackgroundColor");
        const QImage three =
            screengrab::grab(*window, "app_tests/windows", "MainWindow-" + look + "-three-buttons");
        ASSERT_FALSE(three.isNull());
        // Button centres are the top-left corner plus half of 14x16: (15, 14) and (35, 14).
        const QPoint closeCentre(8 + 7, 6 + 8), miniCentre(28 + 7, 6 + 8);
        // A content point must match the background exactly. The button centres must differ from
        // it by more than a tolerance of 10.
        EXPECT_TRUE(screengrab::near(three.pixelColor(200, 150), background));
        EXPECT_FALSE(screengrab::near(three.pixelColor(closeCentre), background, 10));
        EXPECT_FALSE(screengrab::near(three.pixelColor(miniCentre), background, 10));

        window->setButton(true, false, false);
        window->resize(440, 270);
        pump();
        const QImage closeOnly =
            screengrab::grab(*window, "app_tests/windows", "MainWindow-" + look + "-close-only");
        EXPECT_FALSE(screengrab::near(closeOnly.pixelColor(closeCentre), background, 10));
        // With miniaturise hidden, its old centre shows the plain background.
        EXPECT_TRUE(screengrab::near(closeOnly.pixelColor(miniCentre), background));

        TestWindowController<CommonWindow> commonController;
        CommonWindow* common = showWindow(commonController, dark);
        const QImage commonImage =
            screengrab::grab(*common, "app_tests/windows", "CommonWindow-" + look + "-plain");
        // In the common window, close is centred at y 4 + 8 = 12. The spot where zoom would sit, x
        // 48 + 7, shows the background.
        EXPECT_FALSE(screengrab::near(commonImage.pixelColor(15, 12), background, 10));
        EXPECT_TRUE(screengrab::near(commonImage.pixelColor(48 + 7, 12), background)) << "no zoom button";
    }
}
