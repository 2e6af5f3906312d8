/*
 * Checks the preferences window as a whole. The application delegate keeps one window and reuses
 * it, and its title and tab labels follow the language in force. The feedback button hands over to
 * the feedback form and closes the window. Switching tabs records a row and fits the window under
 * a fixed top-left corner. The tab face lays out its image and label, and closing during quit
 * records nothing. Tests that go through AppDelegate use the process's own window controller, and
 * the rest use the fixture's builder window.
 */
#include "PreferencesFixture.h"

#include "Controller/OtherControllers/FeedbackWindowController.h"
#include "Controller/PreferenceControllers/GeneralPreferenceViewController.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Adds nothing to the fixture and only gives these tests their own suite name.
class PreferenceWindowTest : public PreferencesTest {};

// Gives the labels in strip order, so the whole strip can be compared at once.
QStringList tabLabels(const PreferenceTabViewController* tabs) {
    QStringList labels;
    for (const auto& item : tabs->tabViewItems()) labels << item->label();
    return labels;
}

}  // namespace

TEST_F(PreferenceWindowTest, OneWindowNamedInTheLanguageInForceWithOneCloseEventPerClose) {
    AppDelegate delegate;
    // Opening twice must give the same controller, one visible window and two Open rows.
    delegate.preferenceAction();
    PreferenceWindowController* first = PreferenceWindowController::mainController;
    ASSERT_NE(first, nullptr);
    delegate.preferenceAction();
    EXPECT_EQ(PreferenceWindowController::mainController, first);
    QWidget* window = first->window();
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += top->isVisible() && top->objectName() == "PreferenceWindow";
    EXPECT_EQ(shown, 1);
    // The window must be centred on the screen's available area, with a Manhattan distance of 2
    // pixels allowed for rounding.
    const QPoint centre = window->screen()->availableGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 2);

    auto* content = qobject_cast<PreferenceViewController*>(first->contentViewController());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(tabLabels(content->tabViewController),
              (QStringList{"General", "Duplicate Files", "Similar Images", "Uninstaller"}));
    EXPECT_EQ(window->windowTitle(), "Preferences");

    // An open window renames its tabs at once.
    SwitchLanguageUtil::changeLanguage("fr");
    EXPECT_EQ(tabLabels(content->tabViewController).first(), "Général");

    window->close();
    pump();
    SwitchLanguageUtil::setUserLanguage("de");  // no broadcast: only the reopening can rename
    // Reopening picks up "de" from the stored setting and renames the tabs and the window title.
    delegate.preferenceAction();
    EXPECT_EQ(PreferenceWindowController::mainController, first);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tabLabels(content->tabViewController),
              (QStringList{"Allgemein", "Doppelte Dateien", "Ähnliche Bilder", "Deinstallation"}));
    EXPECT_EQ(window->windowTitle(), "Einstellungen");
    window->close();
    pump();

    // There is one Open row per preferenceAction, even when the window is already shown, and one
    // Close row per close.
    EXPECT_EQ(rows(5), (std::vector<Row>{{"Preference:Open", ""},
                                         {"Preference:Open", ""},
                                         {"Preferences:Close", ""},
                                         {"Preference:Open", ""},
                                         {"Preferences:Close", ""}}));
}

TEST_F(PreferenceWindowTest, SendFeedbackShowsTheFeedbackWindowAndClosesThePreferences) {
    AppDelegate delegate;
    delegate.preferenceAction();
    PreferenceWindowController* controller = PreferenceWindowController::mainController;
    ASSERT_NE(controller, nullptr);
    auto* content = qobject_cast<PreferenceViewController*>(controller->contentViewController());
    ASSERT_NE(content, nullptr);
    // Tab 0 holds the General pane, which carries the feedback button.
    auto* general =
        qobject_cast<GeneralPreferenceViewController*>(content->tabViewController->tabViewItem(0)->viewController());
    ASSERT_NE(general, nullptr);
    // The button is clicked only once it is on screen.
    ASSERT_TRUE(pumpUntil([&] { return general->sendFeedbackButton->isVisible(); }));

    general->sendFeedbackButton->click();
    pump();
    ASSERT_TRUE(FeedbackWindowController::windowController);
    QWidget* feedback = FeedbackWindowController::windowController->window();
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_FALSE(controller->window()->isVisible());
    // The feedback form's Open row names Preferences as its source and comes before the
    // Preferences Close row.
    EXPECT_EQ(rows(3), (std::vector<Row>{{"Preference:Open", ""},
                                         {"Feedback:Open", "Preferences"},
                                         {"Preferences:Close", ""}}));
    feedback->close();
    pump();
}

TEST_F(PreferenceWindowTest, EachSelectionRecordsItsTabAndFitsTheWindowUnderAFixedTopLeftCorner) {
    openWindow();
    QWidget* window = window_->window();
    const QPoint corner = window->pos();
    // Opening on tab 0, the window is exactly the client size for the General pane.
    EXPECT_EQ(window->size(), tabs_->clientSizeFor(tabs_->tabViewItem(0)->view()->size()));

    struct Step {
        int index;
        std::string event;
    };
    // Tab 3 is visited twice: a repeat visit records a row again but is not added to the visited
    // list.
    const std::vector<Step> steps{{1, "Preferences:OpenDuplicateFinderSetting"},
                                  {2, "Preferences:OpenSimilarImageFinderSetting"},
                                  {3, "Preferences:OpenUninstallerSetting"},
                                  {0, "Preferences:OpenGeneralSetting"},
                                  {3, "Preferences:OpenUninstallerSetting"}};
    std::vector<Row> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        clickTab(step.index);
        QWidget* pane = tabs_->tabViewItem(step.index)->view();
        EXPECT_TRUE(pumpUntil([&] { return pane->isVisible() && !pane->graphicsEffect(); }));
        EXPECT_EQ(tabs_->selectedTabViewItemIndex(), step.index);
        EXPECT_EQ(window->size(), tabs_->clientSizeFor(pane->size()));
        EXPECT_EQ(window->pos(), corner);
        for (int other = 0; other < 4; ++other) {
            if (other != step.index) {
                EXPECT_FALSE(tabs_->tabViewItem(other)->view()->isVisible()) << other;
            }
        }
        expected.push_back({step.event, ""});
    }
    // flag() lists each tab once, by first visit, giving 1, 2, 3, 0 with the second visit of 3
    // left out. Tab 0, shown at opening, only counts once it is clicked.
    EXPECT_EQ(tabs_->flag(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(rows(expected.size()), expected);

    window->close();
    pump();
    // Closing clears the visited list, and reopening does not refill it.
    EXPECT_TRUE(tabs_->flag().empty());
    window_->showWindow();
    pump();
    EXPECT_TRUE(tabs_->flag().empty()) << "a reopened window has visited nothing yet";
}

TEST_F(PreferenceWindowTest, AnimatedResizeGrowsDownwardsAndThePlainSwapShowsAtOnce) {
    openWindow();
    QWidget* window = window_->window();
    // The fixture sets a zero duration, and 60 ms makes the resize observable.
    tabs_->setResizeDuration(60);
    clickTab(3);  // the shortest pane
    ASSERT_TRUE(pumpUntil([&] {
        return window->height() == tabs_->clientSizeFor(tabs_->tabViewItem(3)->view()->size()).height();
    }));
    const QRect before = window->geometry();
    const int target = tabs_->clientSizeFor(tabs_->tabViewItem(0)->view()->size()).height();
    ASSERT_GT(target, before.height());
    tabs_->strip()->findChild<QAbstractButton*>(QStringLiteral("tab0"))->click();  // the tallest
    // This is checked right after the click, before any event is processed, so the window must
    // still be below its target height.
    EXPECT_LT(window->height(), target) << "the resize is animated";
    ASSERT_TRUE(pumpUntil([&] { return window->height() == target; }));
    // The top-left corner stays put while the height grows, so the window grows downwards.
    EXPECT_EQ(window->geometry().topLeft(), before.topLeft());

    tabs_->setTransitionOptions(TabTransitionOptions::None);
    bool completed = false;
    // With no transition option, the swap and the completion handler both run before transition
    // returns, and the new pane carries no graphics effect.
    tabs_->transition(pane<kit::ViewController>(0), pane<kit::ViewController>(2), TabTransitionOptions::None,
                      [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(tabs_->tabViewItem(2)->view()->isVisible());
    EXPECT_FALSE(tabs_->tabViewItem(0)->view()->isVisible());
    EXPECT_EQ(tabs_->tabViewItem(2)->view()->graphicsEffect(), nullptr);
}

TEST_F(PreferenceWindowTest, TabFacePutsTheLabelFivePointsBelowTheCentredImage) {
    const kit::Image image = kit::Image::named(QStringLiteral("PreferenceGeneral"));
    ASSERT_FALSE(image.isNull());
    CustomTabViewItemView face(&image, QStringLiteral("General"));
    face.resize(120, 60);
    face.show();
    pump();
    EXPECT_EQ(face.imageView()->geometry().top(), 0);
    EXPECT_EQ(face.imageView()->geometry().center().x(), face.rect().center().x());
    // QRect::bottom is the image's last row, so +1 is the row below it and +5 is the gap. An image
    // from row 0 to row 31 puts the label's top at 37.
    EXPECT_EQ(face.textField()->geometry().top(), face.imageView()->geometry().bottom() + 1 + 5);
    EXPECT_LE(std::abs(face.textField()->geometry().center().x() - face.rect().center().x()), 1);

    // Without an image, the image view is hidden and the label moves up to the top.
    CustomTabViewItemView bare(nullptr, QStringLiteral("General"));
    bare.resize(120, 60);
    bare.show();
    pump();
    EXPECT_FALSE(bare.imageView()->isVisible());
    EXPECT_EQ(bare.textField()->geometry().top(), 0);
}

// Qt closes and hides every window while the application quits; that is nobody's close of the
// preferences, so no row may follow the session's end.
TEST_F(PreferenceWindowTest, NoCloseIsRecordedOnceTheQuitHasBegun) {
    openWindow();
    AppDelegate delegate;
    // TearDown clears AppDelegate::isTerminating, so the quit begun here does not carry into later
    // tests.
    delegate.applicationShouldTerminate();
    window_->window()->close();
    pump();
    AppDelegate::sessionService->addEvent(app::SessionEvent("Preference:Marker"));
    // Rows leave in order: whatever the close recorded stands before the marker.
    EXPECT_EQ(rows(1), (std::vector<Row>{{"Preference:Marker", ""}}));
}
