/*
 * Tests the main window end to end: a copy of the built bundle sends its usage events to a
 * loopback server, and the tests drive the sidebar, the tab switcher, the title-bar menu, the
 * router and URL handling. Each test calls show() for a fresh window controller, then pumps the Qt
 * event loop with pumpUntil until slides, fades and posts have settled. openEvents and logText
 * read back what the application sent and logged, so assertions check side effects rather than
 * internals. Helper classes swap the first feature's Home screen for one that records scan starts
 * instead of scanning.
 */
#include "Controller/MainStoryboard.h"
#include "Controller/MainTabViewController.h"
#include "Controller/MainViewController.h"
#include "Controller/MainWindowController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanStoryboard.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanViewController.h"

#include "../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "ScreenGrab.h"
#include "Service/SessionService.h"
#include "TempDir.h"
#include "Util/LocalizationInfo.h"
#include "Util/PreferenceService.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "Util/UIInfo.h"
#include "View/FeatureCellView.h"
#include "View/ImageHoverButton.h"
#include "kit/Builder.h"
#include "kit/Image.h"
#include "kit/UrlOpener.h"
#include "kit/MainQueuePump.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>

using platform::foundation::PropertyList;
using namespace std::chrono_literals;

namespace {

// The English key of the feature at index 2; tests compare the title with its localised value.
const QString kLargeAndOld = QStringLiteral("Large & Old Files");

// The built bundle's resources behind links, with a Setting.plist whose usage endpoint is the
// loopback server; settings in a temporary folder; a session service; the main window shown.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // The built bundle's Contents are mirrored under the temp folder so Setting.plist can be
        // rewritten without touching the build.
        const fs::path built = fs::path(KELVRA_BUNDLE_DIR) / "Contents";
        const fs::path contents = temp_.path() / "Kelvra Virezar.app" / "Contents";
        fs::create_directories(contents / "Resources");
        fs::copy_file(built / "Info.plist", contents / "Info.plist");
        // Every resource except Setting.plist becomes a symlink into the build; Setting.plist is
        // written afresh below.
        for (const auto& entry : fs::directory_iterator(built / "Resources")) {
            if (entry.path().filename() != "Setting.plist") {
                fs::create_symlink(entry.path(), contents / "Resources" / entry.path().filename());
            }
        }
        auto settings = PropertyList::readFile((built / "Resources" / "Setting.plist").string());
        ASSERT_TRUE(settings && settings->dictionary());
        settings_ = *settings->dictionary();
        // parse_link now points at the loopback server's /parse path, so usage events end up in
        // server_.requests().
        settings_["parse_link"] = PropertyList(server_.base() + "/parse");
        settingsFile_ = (contents / "Resources" / "Setting.plist").string();
        ASSERT_TRUE(PropertyList(settings_).writeFile(settingsFile_, PropertyList::Format::Xml));
        // Makes the temp copy the main bundle, so bundle lookups see the rewritten settings;
        // TearDown resets the root to an empty string.
        platform::foundation::Bundle::setMainBundleRootForTesting(
            (temp_.path() / "Kelvra Virezar.app").string());
        kit::Image::setSearchDirectories({QString::fromStdString((contents / "Resources").string())});
        kit::MainQueuePump::install();
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        // A fresh session service for each test, released in TearDown, so one test's events never
        // reach the next.
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
    }
    void TearDown() override {
        // The window is destroyed while the session service still exists.
        windowController_.reset();
        AppDelegate::sessionService.reset();
        // Restores the light mode in case a test switched the theme.
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    // The shipped sidebar entries followed by `extra` (their pages are empty containers).
    void addFeatureItems(const std::vector<std::string>& extra) {
        // Appends to the shipped featureItems array and rewrites Setting.plist; tests call it
        // before show() so the window is built from the longer list.
        auto items = *settings_["featureItems"].array();
        for (const auto& name : extra) items.emplace_back(name);
        settings_["featureItems"] = PropertyList(items);
        ASSERT_TRUE(PropertyList(settings_).writeFile(settingsFile_, PropertyList::Format::Xml));
    }

    MainViewController* show(int height = 640) {
        // Each call replaces any earlier window controller, so a test can build a new window after
        // changing settings or the theme.
        windowController_.reset(instantiateMainWindowController());
        QWidget* window = windowController_->window();
        window->resize(980, height);
        windowController_->showWindow();
        auto* content = qobject_cast<MainViewController*>(windowController_->contentViewController());
        EXPECT_NE(content, nullptr);
        // Waits for the tab controller to exist before its slide duration is shortened.
        pumpUntil([&] { return content && content->tabController; });
        if (content && content->tabController) content->tabController->setTransitionDuration(30);
        return content;
    }
    // Processes events in 10 ms slices until done() holds or the deadline passes, then checks
    // done() once more so a condition met at the last moment still counts. A predicate that is
    // always false just pumps for the whole period, which the tests use as a settle delay.
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000) {
        for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done()) return true;
        }
        return done();
    }
    std::vector<std::string> openEvents() {
        std::vector<std::string> events;
        for (const auto& request : server_.requests()) {
            // Parsing with exceptions off yields a discarded value for a body that is not JSON, so
            // is_object() skips it instead of throwing.
            const auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event")) {
                const std::string event = row["event"];
                if (event.find(":Open") != std::string::npos) events.push_back(event);
            }
        }
        return events;
    }
    // Row views also exist for rows scrolled out of sight, so only the visible ones are checked.
    static std::vector<FeatureCellView*> visibleCells(MainViewController& content) {
        std::vector<FeatureCellView*> cells;
        for (auto* cell : content.leftSideTableView->findChildren<FeatureCellView*>()) {
            if (cell->isVisible()) cells.push_back(cell);
        }
        return cells;
    }

    testsupport::TempDir temp_;
    // Config and data folders point into the temp dir, so preferences and the log that logText
    // reads are per test; this relies on temp_ being declared first.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
    LoopbackServer server_;
    PropertyList::Dictionary settings_;
    std::string settingsFile_;
    std::unique_ptr<MainWindowController> windowController_;
};

}  // namespace

TEST_F(MainWindowTest, ClickingARowMovesTheMarksSlidesAndRecordsTheOpenEvent) {
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(AppDelegate::controller, content);
    ASSERT_EQ(content->featuresData.size(), 6u);
    EXPECT_EQ(content->featuresData[0]->name, "Vantor Scan");
    EXPECT_EQ(content->featuresData[3]->name, "Uninstaller");
    EXPECT_EQ(content->featuresData[5]->name, "Toolkit");
    ASSERT_EQ(content->tabController->childViewControllers().size(), 6u);
    ASSERT_NE(content->featuresObject->cellShowing(0), nullptr);
    EXPECT_TRUE(content->featuresObject->cellShowing(0)->isSelected());

    content->cellDidClicked(2);
    EXPECT_FALSE(content->featuresObject->cellShowing(0)->isSelected());
    EXPECT_TRUE(content->featuresObject->cellShowing(2)->isSelected());
    EXPECT_EQ(content->selectedFeatureIndex, 2);
    // The marks and selectedFeatureIndex change at once, while the tab index and
    // featuresObject->selectedIndex change only when the slide ends, hence the pumpUntil below.
    EXPECT_TRUE(content->tabController->isTransitioning());
    // Going from row 0 to 2 is Forward; going to a lower index, as from 2 to 1 below, is Backward.
    EXPECT_EQ(content->tabController->lastDirection(), kit::SlideDirection::Forward);
    EXPECT_EQ(content->tabController->transitionAxis(), kit::SlideAxis::Vertical);
    ASSERT_TRUE(pumpUntil([&] { return content->featuresObject->selectedIndex == 2; }));
    EXPECT_EQ(content->tabController->selectedTabViewItemIndex(), 2);
    EXPECT_EQ(content->featureTitle->stringValue(), LocalizationInfo::valueOf(kLargeAndOld));
    // Events reach the loopback server asynchronously, so the test waits for the request before
    // reading it.
    ASSERT_TRUE(server_.waitForRequests(1));
    EXPECT_EQ(openEvents(), std::vector<std::string>{"Large&OldFiles:Open"});

    // The selected row again: no slide, no event.
    content->cellDidClicked(2);
    EXPECT_FALSE(content->tabController->isTransitioning());

    // Down from 2 to 1, and two clicks during one slide end on the second with both completions.
    content->cellDidClicked(1);
    EXPECT_EQ(content->tabController->lastDirection(), kit::SlideDirection::Backward);
    // Clicked while the 2-to-1 slide is still running; the end state is row 5, and the server gets
    // an open event for row 1 and one for row 5, so the first click's event is not lost.
    content->cellDidClicked(5);
    ASSERT_TRUE(pumpUntil([&] { return content->featuresObject->selectedIndex == 5; }));
    EXPECT_EQ(content->tabController->selectedTabViewItemIndex(), 5);
    ASSERT_TRUE(server_.waitForRequests(3));
    EXPECT_EQ(openEvents(),
              (std::vector<std::string>{"Large&OldFiles:Open", "Privacy:Open", "Toolkit:Open"}));
    for (auto* cell : visibleCells(*content)) {
        EXPECT_EQ(cell->isSelected(), cell->index == 5) << cell->index;
    }
}

TEST_F(MainWindowTest, MarksFollowTheirRowsAfterScrollingAndALanguageChange) {
    addFeatureItems({"Extra One", "Extra Two"});
    MainViewController* content = show(640);
    ASSERT_NE(content, nullptr);
    // Eight rows of 94 points do not fit: scrolling reuses row views for other rows.
    QScrollBar* bar = content->leftSideTableView->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    pumpUntil([] { return false; }, 100);
    content->cellDidClicked(7);
    ASSERT_TRUE(pumpUntil([&] { return content->featuresObject->selectedIndex == 7; }));
    // Scrolling to the top and back makes the table reuse row views for other rows; the check
    // below shows the mark follows the row index, not the view.
    bar->setValue(0);
    pumpUntil([] { return false; }, 100);
    bar->setValue(bar->maximum());
    pumpUntil([] { return false; }, 100);
    for (auto* cell : visibleCells(*content)) {
        EXPECT_EQ(cell->isSelected(), cell->index == 7) << cell->index;
    }

    // Switching to German relabels the rows and the title; the marks have to survive the relabel.
    SwitchLanguageUtil::changeLanguage("de");
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(content->featureTitle->stringValue(), LocalizationInfo::valueOf(content->featuresData[7]->name));
    for (auto* cell : visibleCells(*content)) {
        EXPECT_EQ(cell->isSelected(), cell->index == 7) << cell->index;
        EXPECT_EQ(cell->label->stringValue(),
                  LocalizationInfo::valueOf(content->featuresData[cell->index]->name));
        EXPECT_EQ(cell->accessibleName(), cell->label->stringValue());
        EXPECT_EQ(cell->label->accessibleName(), cell->label->stringValue());
    }
    // Without a translation the label comparisons above would pass trivially, so this makes them
    // meaningful.
    EXPECT_NE(LocalizationInfo::valueOf(kLargeAndOld), kLargeAndOld) << "the feature names are translated";
}

TEST_F(MainWindowTest, SwitcherDropsARequestFromAPageOutOfTheHierarchyAndCompletesASameTabRequest) {
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    MainTabViewController& tabs = *content->tabController;
    std::vector<int> completed;
    // Same source and target: the completion still runs, but one event-loop turn later rather than
    // inside this call.
    tabs.transitionView(0, 0, [&](int to) { completed.push_back(to); });
    EXPECT_TRUE(completed.empty()) << "one turn later, not at once";
    ASSERT_TRUE(pumpUntil([&] { return completed.size() == 1; }));
    EXPECT_EQ(completed.front(), 0);

    // With page 4's view detached from the hierarchy, the switcher drops the request: no
    // completion and no tab change.
    tabs.childViewControllers()[4]->view()->setParent(nullptr);
    bool called = false;
    tabs.transitionView(4, 1, [&](int) { called = true; });
    // Pumping for 200 ms gives a completion the chance to run, so its absence counts.
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(called);
    EXPECT_EQ(tabs.selectedTabViewItemIndex(), 0);
}

TEST_F(MainWindowTest, ScreenshotsInBothLooks) {
    double lightness[2] = {0, 0};
    for (bool dark : {false, true}) {
        const QString look = dark ? "Dark" : "Light";
        SCOPED_TRACE(look.toStdString());
        // Preference value 1 selects the dark look and 0 the light one; show() builds a fresh
        // window that reads it.
        PreferenceService::def().set(SwitchThemeUtil::userThemeKey(), dark ? 1 : 0);
        MainViewController* content = show();
        ASSERT_NE(content, nullptr);
        pumpUntil([] { return false; }, 700);  // the selected row's fade
        QWidget* window = windowController_->window();
        const QImage image =
            screengrab::grab(*window, "app_tests/main-window", "MainWindow-" + look + "-first");
        ASSERT_FALSE(image.isNull());
        // The grab is in device pixels, so its size is the window's size scaled by the device
        // pixel ratio.
        EXPECT_EQ(image.size(), window->size() * image.devicePixelRatio());
        EXPECT_FALSE(screengrab::isOneFlatColour(image));
        lightness[dark ? 1 : 0] = screengrab::meanLightness(image);

        // The selected row's background differs from its neighbour's, away from icon and title.
        FeatureCellView* selected = content->featuresObject->cellShowing(0);
        FeatureCellView* neighbour = content->featuresObject->cellShowing(1);
        ASSERT_NE(selected, nullptr);
        ASSERT_NE(neighbour, nullptr);
        // Both points use the same offsets inside their cells, so only the selection background
        // can make the colours differ.
        const QPoint inSelected = selected->mapTo(window, QPoint(selected->width() - 10, 6));
        const QPoint inNeighbour = neighbour->mapTo(window, QPoint(neighbour->width() - 10, 6));
        EXPECT_FALSE(screengrab::near(image.pixelColor(inSelected), image.pixelColor(inNeighbour), 3));
        // The window is destroyed before the next look, so show() builds it anew under the changed
        // theme.
        windowController_.reset();
    }
    // The dark screenshot averages darker than the light one.
    EXPECT_LT(lightness[1], lightness[0]);
}

namespace {

std::vector<QString> menuTitles(QMenu& menu) {
    std::vector<QString> titles;
    // Separators are listed as "-" so a whole menu compares with one vector literal.
    for (QAction* action : menu.actions()) titles.push_back(action->isSeparator() ? QString("-") : action->text());
    return titles;
}

// First action whose text matches exactly, or nullptr.
QAction* menuAction(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

}  // namespace

TEST_F(MainWindowTest, TitleBarMenuActsThroughTheRunningDelegateAndOffersOnlyExistingWindows) {
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> guard(opener);
    // The delegate's window hooks are saved and cleared so the menu first appears without the
    // preference and feedback items; they are restored further down.
    const auto shippedPreferences = AppDelegate::preferenceWindow;
    const auto shippedFeedback = AppDelegate::feedbackWindow;
    AppDelegate::preferenceWindow = nullptr;
    AppDelegate::feedbackWindow = nullptr;
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->mainMenu, nullptr);
    ASSERT_TRUE(content->mainMenuButton->isVisible());
    EXPECT_EQ(menuTitles(*content->mainMenu),
              (std::vector<QString>{"Product Page", "Home Page", "Help", "Support Center", "Privacy Policy", "-",
                                    "Quit Kelvra Virezar"}));

    menuAction(*content->mainMenu, "Product Page")->trigger();
    ASSERT_EQ(opener->opened.size(), 1u);
    // The expected URL is whatever the localisation table holds for productPage; the recording
    // opener captures it instead of opening a browser.
    EXPECT_EQ(opener->opened[0], QUrl(LocalizationInfo::valueOf("productPage")));

    // Windows that exist get their items at the next refresh, translated with the rest.
    int preferences = 0;
    int feedback = 0;
    AppDelegate::preferenceWindow = [&] { ++preferences; };
    AppDelegate::feedbackWindow = [&] { ++feedback; };
    SwitchLanguageUtil::changeLanguage("de");
    pumpUntil([] { return false; }, 100);
    const auto titles = menuTitles(*content->mainMenu);
    // Ten entries: the two window items and a separator ahead of the seven shown earlier.
    ASSERT_EQ(titles.size(), 10u);
    EXPECT_EQ(titles[0], "Einstellungen");
    EXPECT_EQ(titles[1], "Feedback senden");
    EXPECT_EQ(titles[2], "-");
    EXPECT_EQ(titles[9], "Kelvra Virezar beenden");
    content->mainMenu->actions()[0]->trigger();
    content->mainMenu->actions()[1]->trigger();
    EXPECT_EQ(preferences, 1);
    EXPECT_EQ(feedback, 1);
    AppDelegate::preferenceWindow = shippedPreferences;
    AppDelegate::feedbackWindow = shippedFeedback;
    ASSERT_TRUE(server_.waitForRequests(3));
    std::vector<std::string> events;
    for (const auto& request : server_.requests()) {
        const auto row = nlohmann::json::parse(request.body, nullptr, false);
        // A missing event or eventInfo key reads as empty, so an entry without info ends in "/".
        events.push_back(row.value("event", "") + "/" + row.value("eventInfo", ""));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"WebPage:OpenProductPage/", "Preference:Open/", "Feedback:Open/TopBar"}));

    // Quitting from the menu marks the application as terminating; the shortcut lives in the window.
    AppDelegate::isTerminating = false;
    QAction* quit = content->mainMenu->actions().back();
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(content->view()->actions().contains(quit));
    quit->trigger();
    EXPECT_TRUE(AppDelegate::isTerminating);
    // Reset so later tests see a running application; the language goes back to English as well.
    AppDelegate::isTerminating = false;
    SwitchLanguageUtil::changeLanguage("en");
}

TEST_F(MainWindowTest, TitleBarMenuButtonIsDrawnAtTheRightOfTheTitleBar) {
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    pumpUntil([] { return false; }, 100);
    QWidget* window = windowController_->window();
    const QImage image = screengrab::grab(*content->topView, "app_tests/main-window", "MainWindow-Light-titlebar");
    ASSERT_FALSE(image.isNull());
    const QRect button = content->mainMenuButton->geometry();
    // 120 is the width of the right-hand margin the button has to lie in.
    EXPECT_GT(button.left(), content->topView->width() - 120) << "in the right margin";
    EXPECT_FALSE(screengrab::isOneFlatColour(image.copy(button))) << "the button draws its lines";
    // The feature title stays centred over the window.
    const QRect title = content->featureTitle->geometry();
    EXPECT_NEAR(title.center().x(), window->width() / 2, 40);
}

TEST_F(MainWindowTest, AClickOnTheTitleBarMenuButtonOpensTheMenuAndTheRestOfTheStripStaysTheWindows) {
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    pumpUntil([] { return false; }, 100);
    QWidget* window = windowController_->window();
    ASSERT_NE(window->windowHandle(), nullptr);
    // Through the window, as the pointer does: whatever lies on top at that spot gets the press.
    const QPoint onButton = content->mainMenuButton->mapTo(window, content->mainMenuButton->rect().center());
    // childAt confirms the button is the topmost widget at that point, so the synthetic click
    // reaches it and not an overlay.
    EXPECT_EQ(window->childAt(onButton), content->mainMenuButton.data());
    // The click goes to the QWindow, so Qt's own hit-testing picks the receiver, as it does for a
    // real pointer.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onButton);
    // The menu opens asynchronously; up to two seconds are allowed.
    EXPECT_TRUE(pumpUntil([&] { return content->mainMenu->isVisible(); }, 2000));
    content->mainMenu->hide();
    // The title row beside the button still belongs to the strip, which moves the window.
    const QPoint beside = content->featureTitle->mapTo(window, content->featureTitle->rect().center());
    QWidget* there = window->childAt(beside);
    ASSERT_NE(there, nullptr);
    // childAt skips widgets that are transparent to mouse events, so finding another widget here
    // shows the title label passes presses on to the strip beneath.
    EXPECT_NE(there, content->featureTitle.data());
}

namespace {

// Reads the whole log under the XDG data folder; a file that cannot be opened gives an empty
// string. Callers only look at what was added past an earlier read.
std::string logText(const std::filesystem::path& data) {
    std::ifstream in(data / KELVRA_BUNDLE_ID / "Logs" / (std::string(KELVRA_BUNDLE_ID) + ".log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system junk Home screen recording its starts instead of scanning, with whether the feature
// was on show, settled, at that moment.
class RecordingSystemScan : public SystemScanViewController {
public:
    // One call to startScan: the argument it got, and whether featureSettled reported the feature
    // as settled at that moment.
    struct Start {
        bool isFromMain;
        bool featureSettled;
    };
    std::function<bool()> featureSettled;
    std::vector<Start> starts;
    // Replaces the scan, so nothing is scanned; with featureSettled unset, settled is recorded as
    // false.
    void startScan(bool isFromMain) override { starts.push_back({isFromMain, featureSettled && featureSettled()}); }
};

// Puts a recording Home screen into the system junk feature of the main windows made while it
// lives; the shipped feature comes back afterwards.
class RecordingSystemScanFeature {
public:
    // Registers the main storyboard, then overrides the first feature's controller with a
    // container holding only a recording Home screen. Each window built afterwards gets a new
    // screen, and home points at the latest one.
    RecordingSystemScanFeature() {
        registerMainStoryboard();
        kit::Builder::shared().registerController(QStringLiteral("Vantor Scan"), [this] {
            auto* container = new FeaturesTabViewController();
            home = new RecordingSystemScan();
            container->addChildViewController(home);
            return container;
        });
    }
    ~RecordingSystemScanFeature() {
        // Removing the override and re-registering the system scan storyboard is how the shipped
        // feature comes back for later tests.
        kit::Builder::shared().unregister(QStringLiteral("Vantor Scan"));
        registerSystemScanStoryboard();
    }
    // QPointer clears itself when the screen is destroyed, so tests check isNull() instead of
    // touching a dangling pointer.
    QPointer<RecordingSystemScan> home;
};

}  // namespace

TEST_F(MainWindowTest, RouterStartsTheSystemJunkScanAtOnceWhenShownAndAfterTheSlideOtherwise) {
    RecordingSystemScanFeature feature;
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    ASSERT_FALSE(feature.home.isNull());
    // Settled means row 0 selected, no slide running and tab 0 current.
    feature.home->featureSettled = [content] {
        return content->featuresObject->selectedIndex == 0 && !content->tabController->isTransitioning() &&
               content->tabController->selectedTabViewItemIndex() == 0;
    };

    // Already on show: the start is part of the routing call itself.
    content->router("vantorscan");
    // No pumping between router and this check, so the start happened synchronously.
    ASSERT_EQ(feature.home->starts.size(), 1u);
    EXPECT_FALSE(feature.home->starts[0].isFromMain);
    EXPECT_TRUE(feature.home->starts[0].featureSettled);

    // From another feature: nothing until the slide has ended, then exactly one start.
    content->cellDidClicked(3);
    ASSERT_TRUE(pumpUntil([&] {
        return content->featuresObject->selectedIndex == 3 && !content->tabController->isTransitioning();
    }));
    feature.home->starts.clear();
    content->router("vantorscan");
    // Right after routing nothing has started; the start waits for the slide to end.
    EXPECT_TRUE(feature.home->starts.empty());
    ASSERT_TRUE(pumpUntil([&] { return !feature.home->starts.empty(); }));
    // The extra pumping would reveal a duplicate start.
    pumpUntil([] { return false; }, 100);
    ASSERT_EQ(feature.home->starts.size(), 1u);
    EXPECT_FALSE(feature.home->starts[0].isFromMain);
    EXPECT_TRUE(feature.home->starts[0].featureSettled);

    // Queries that name no scan start nothing.
    feature.home->starts.clear();
    // A capitalised key, a query naming another feature and an empty query start no scan; the
    // second one still switches to feature 3, hence the wait below.
    for (const char* query : {"Vantorscan", "a=1&uninstaller=x", ""}) {
        content->router(query);
    }
    pumpUntil([&] { return !content->tabController->isTransitioning() && content->selectedFeatureIndex == 3; });
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(feature.home->starts.empty());
}

TEST_F(MainWindowTest, RouterShowsOnlyTheFeaturesItsQueriesNameAndLogsOnlyThose) {
    // The scan the routed "vantorscan" starts is recorded, not run.
    RecordingSystemScanFeature feature;
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    content->cellDidClicked(1);
    ASSERT_TRUE(pumpUntil([&] { return content->featuresObject->selectedIndex == 1; }));
    ASSERT_TRUE(server_.waitForRequests(1));
    // Baseline taken after the click's own open event, so any later request would have come from
    // routing.
    const size_t requestsBefore = server_.requests().size();

    struct Case {
        QString query;
        int shown;  // the feature on show afterwards
        const char* logged;  // the router's line, or nullptr when nothing may be logged
    };
    // Only the exact lowercase key, with no prefix or trailing space, or an uninstaller=
    // parameter, even an empty one or one after another parameter, selects a feature; all other
    // queries leave feature 1 on show and log nothing.
    const Case cases[] = {
        {"", 1, nullptr},
        {"Vantorscan", 1, nullptr},
        {"xvantorscan", 1, nullptr},
        {"vantorscan ", 1, nullptr},
        {"a=1&uninstaller=x", 3, "query: a=1&uninstaller=x, 3"},
        {"vantorscan", 0, "query: vantorscan, 0"},
        {"uninstaller=", 3, "query: uninstaller=, 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // The log grows across cases, so only the text added after `before` is checked.
        const std::string before = logText(temp_.path() / "data");
        content->router(c.query);
        ASSERT_TRUE(pumpUntil([&] {
            return !content->tabController->isTransitioning() && content->featuresObject->selectedIndex == c.shown;
        }));
        EXPECT_EQ(content->selectedFeatureIndex, c.shown);
        EXPECT_EQ(content->tabController->selectedTabViewItemIndex(), c.shown);
        EXPECT_EQ(content->featureTitle->stringValue(),
                  LocalizationInfo::valueOf(content->featuresData[static_cast<size_t>(c.shown)]->name));
        EXPECT_TRUE(content->featuresObject->cellShowing(c.shown)->isSelected());
        std::string added;
        // A case that has to log waits up to 5 s for its line; any other case pumps for 200 ms so
        // a stray line has time to appear.
        pumpUntil([&] {
            added = logText(temp_.path() / "data").substr(before.size());
            return c.logged && added.find(c.logged) != std::string::npos;
        }, c.logged ? 5000 : 200);
        if (c.logged) {
            EXPECT_NE(added.find(std::string("router(query:) - ") + c.logged), std::string::npos) << added;
        } else {
            EXPECT_EQ(added.find("router(query:)"), std::string::npos) << added;
        }
    }
    // A routed switch records no ":Open" event.
    pumpUntil([] { return false; }, 200);
    // Routed switches post nothing, so the request count is the same as before the loop.
    EXPECT_EQ(server_.requests().size(), requestsBefore);
}

TEST_F(MainWindowTest, UrlOpenRequestsReachTheRouterByTheirQueryAndNeverRaiseTheWindow) {
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    // Before the main view exists nothing is there to route to.
    AppDelegate::controller = nullptr;
    delegate.handleGetURLEvent("kelvra://run?uninstaller=");
    MainViewController* content = show();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->selectedFeatureIndex, 0);

    // An empty string, a bare scheme, a host with no query, a capitalised key and a non-URL all
    // change nothing.
    for (const char* ignored : {"", "kelvra://", "tarnivox://run", "kelvra://run?Vantorscan", "::not a url"}) {
        delegate.handleGetURLEvent(QString::fromLatin1(ignored));
    }
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(content->selectedFeatureIndex, 0);
    EXPECT_FALSE(content->tabController->isTransitioning());

    QWidget* window = windowController_->window();
    // Another window is active when the URL arrives; routing must not make the main window active.
    // WA_DeleteOnClose deletes this window when it is closed at the end.
    auto* other = new QWidget();
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    other->activateWindow();
    // The second scheme is accepted as well, and the percent-encoded value still selects feature
    // 3.
    delegate.handleGetURLEvent("tarnivox://run?a=1&uninstaller=Some%20App");
    ASSERT_TRUE(pumpUntil([&] { return content->featuresObject->selectedIndex == 3; }));
    EXPECT_NE(QApplication::activeWindow(), window) << "routing never activates the main window";
    other->close();
}

TEST(URLArgument, OnlyUrlsOfTheApplicationsSchemesCount) {
    // Only an argument after the program name whose scheme begins the string counts; an upper-case
    // scheme is accepted, and anything else gives an empty string.
    EXPECT_EQ(AppDelegate::urlArgument({"prog", "kelvra://run?vantorscan"}), "kelvra://run?vantorscan");
    EXPECT_EQ(AppDelegate::urlArgument({"prog", "--x", "TARNIVOX://"}), "TARNIVOX://");
    EXPECT_EQ(AppDelegate::urlArgument({"prog", "https://example.com/?vantorscan", "/tmp/kelvra://x"}), "");
    EXPECT_EQ(AppDelegate::urlArgument({"kelvra://run?vantorscan"}), "") << "the program's own name is no URL";
}
