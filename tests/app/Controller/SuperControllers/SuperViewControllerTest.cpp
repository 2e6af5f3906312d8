/*
 * Exercises SuperViewController's dark-mode decision, its handling of theme and language
 * notifications, and the translation of its sort pop-up, all on top of ScreenFixture. Two local
 * subclasses count what reaches them. One adopts both delegate protocols and splits updateView
 * calls by whether they arrive inside changeLanguage; the other adopts neither. layoutPass forces
 * a synchronous resize so the controller gets a layout pass. The fixture's storeTheme,
 * setDesktopDark and pump set the stored preference and the desktop look, and deliver queued
 * events.
 */
#include "Controller/SuperControllers/SuperViewController.h"

#include "Util/LocalizationInfo.h"
#include "Util/SwitchLanguageUtil.h"
#include "kit/PopUpButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/app/ScreenFixture.h"

#include <QResizeEvent>

#include <memory>

using platform::foundation::NotificationCenter;

namespace {

// Tallies live outside the screens so a test can still read them after a screen has been
// destroyed.
struct Counts {
    int changeTheme = 0;
    int themeUpdates = 0;
    int languageUpdates = 0;
};

// A screen that adopts both protocols and counts what reaches it.
class CountingScreen : public SuperViewController, public SwitchThemeDelegate, public LocalizationDelegate {
public:
    // counts_ is a reference, so the Counts passed in must outlive the screen.
    explicit CountingScreen(Counts& counts) : counts_(counts) {}
    void changeTheme() override {
        ++counts_.changeTheme;
        SuperViewController::changeTheme();
    }
    void changeLanguage() override {
        // The flag brackets the base call. Any updateView it triggers is counted as a language
        // update; every other updateView counts as a theme update.
        inLanguage_ = true;
        SuperViewController::changeLanguage();
        inLanguage_ = false;
    }
    void updateView() override { ++(inLanguage_ ? counts_.languageUpdates : counts_.themeUpdates); }

private:
    Counts& counts_;
    bool inLanguage_ = false;
};

// A screen that adopts neither protocol.
class PlainScreen : public SuperViewController {
public:
    // Calls through to the base changeTheme so the shared style table still switches even though
    // no delegate protocol is adopted.
    explicit PlainScreen(Counts& counts) : counts_(counts) {}
    void changeTheme() override {
        ++counts_.changeTheme;
        SuperViewController::changeTheme();
    }

private:
    Counts& counts_;
};

// Widens the view by one pixel on each call so the size really changes, then sends the resize
// event directly rather than queuing it, so the controller's layout-time check runs before this
// returns.
void layoutPass(kit::ViewController& screen) {
    QWidget* view = screen.view();
    view->resize(view->width() + 1, 200);
    QResizeEvent resize(view->size(), view->size());
    QApplication::sendEvent(view, &resize);
}

}  // namespace

class SuperViewControllerTest : public ScreenFixture {};

// Per the table, 1 is dark whatever the desktop and 2 follows the desktop. Stored 0, an unknown
// value such as 7, and no stored value all give light.
TEST_F(SuperViewControllerTest, DarkModeFollowsTheStoredThemeAndTheDesktopOnlyUnderAutomatic) {
    struct Case {
        std::optional<std::int64_t> stored;
        bool desktopDark;
        bool expected;
    };
    // One screen serves every case, so isDarkMode has to reread the stored theme and the desktop
    // state on each call.
    SuperViewController screen;
    for (const auto& c : std::vector<Case>{{0, false, false},
                                           {0, true, false},
                                           {1, false, true},
                                           {1, true, true},
                                           {2, false, false},
                                           {2, true, true},
                                           {7, false, false},
                                           {7, true, false},
                                           {std::nullopt, false, false},
                                           {std::nullopt, true, false}}) {
        // -100 only labels the no-value case in the trace output.
        SCOPED_TRACE(std::to_string(c.stored.value_or(-100)) +
                     (c.desktopDark ? " dark desktop" : " light desktop"));
        storeTheme(c.stored);
        setDesktopDark(c.desktopDark);
        EXPECT_EQ(screen.isDarkMode(), c.expected);
    }
}

// Loading the view records the dark state and sets the style table's mode to Dark without calling
// the changeTheme override.
TEST_F(SuperViewControllerTest, LoadingPicksTheLookAndRemembersIt) {
    storeTheme(1);
    Counts counts;
    CountingScreen screen(counts);
    EXPECT_FALSE(screen.oldValueOfIsDarkMode());
    screen.view();
    EXPECT_TRUE(screen.oldValueOfIsDarkMode());
    EXPECT_EQ(UIInfo::defaults().mode(), "Dark");
    EXPECT_EQ(counts.changeTheme, 0);
}

// Only screens whose view was loaded react. c never calls view(), so its counts stay at zero.
TEST_F(SuperViewControllerTest, UnderAutomaticADesktopSwitchRestylesEachLoadedScreenOnce) {
    setDesktopDark(false);
    storeTheme(2);
    Counts first, second, unloaded;
    CountingScreen a(first), b(second), c(unloaded);
    a.view()->show();
    b.view();
    pump();
    ASSERT_EQ(UIInfo::defaults().mode(), "Light");

    setDesktopDark(true);
    pump();
    EXPECT_EQ(first.changeTheme, 1);
    EXPECT_EQ(second.changeTheme, 1);
    // For an adopter, the base changeTheme triggers exactly one updateView.
    EXPECT_EQ(first.themeUpdates, 1);
    EXPECT_EQ(unloaded.changeTheme, 0);
    EXPECT_TRUE(a.oldValueOfIsDarkMode());
    EXPECT_EQ(UIInfo::defaults().mode(), "Dark");

    // Later passes find nothing new.
    layoutPass(a);
    layoutPass(b);
    pump();
    EXPECT_EQ(first.changeTheme, 1);
    EXPECT_EQ(second.changeTheme, 1);
}

// With stored theme 0, neither a desktop change nor a layout pass restyles the screen.
TEST_F(SuperViewControllerTest, ForcedLightNeverFollowsADarkDesktop) {
    storeTheme(0);
    setDesktopDark(false);
    Counts counts;
    CountingScreen screen(counts);
    screen.view()->show();
    setDesktopDark(true);
    pump();
    layoutPass(screen);
    EXPECT_EQ(counts.changeTheme, 0);
    EXPECT_FALSE(screen.isDarkMode());
}

// The notification runs changeTheme at once but leaves oldValueOfIsDarkMode at true. The next
// layout pass sees the mismatch, restyles a second time and stores false, after which further
// passes change nothing.
TEST_F(SuperViewControllerTest, DarkToAutomaticOnALightDesktopRestylesAtTheNotificationAndOnceMoreAtThePass) {
    setDesktopDark(false);
    storeTheme(1);
    Counts counts;
    CountingScreen screen(counts);
    screen.view()->show();
    pump();
    ASSERT_TRUE(screen.oldValueOfIsDarkMode());

    SwitchThemeUtil::changeTheme(2);
    EXPECT_EQ(counts.changeTheme, 1) << "the notification runs the screen's override at once";
    EXPECT_EQ(UIInfo::defaults().mode(), "Light");
    EXPECT_TRUE(screen.oldValueOfIsDarkMode()) << "the notification leaves the stored value behind";

    layoutPass(screen);
    EXPECT_EQ(counts.changeTheme, 2);
    EXPECT_FALSE(screen.oldValueOfIsDarkMode());
    layoutPass(screen);
    pump();
    EXPECT_EQ(counts.changeTheme, 2);
}

// Adopters get updateView for both notifications, while the plain screen only runs changeTheme.
// Once both screens are destroyed, later posts change no count.
TEST_F(SuperViewControllerTest, NotificationsReachAdoptersOnlyAndNothingAfterDestruction) {
    storeTheme(0);
    Counts adopterCounts, plainCounts;
    auto adopter = std::make_unique<CountingScreen>(adopterCounts);
    auto plain = std::make_unique<PlainScreen>(plainCounts);
    adopter->view();
    plain->view();

    NotificationCenter::default_().post("changeTheme");
    NotificationCenter::default_().post("changeLanguage", reinterpret_cast<const void*>(0x1));
    EXPECT_EQ(adopterCounts.themeUpdates, 1);
    EXPECT_EQ(adopterCounts.languageUpdates, 1);
    EXPECT_EQ(plainCounts.changeTheme, 1) << "a plain screen still switches the style table's look";

    storeTheme(1);
    adopter.reset();
    plain.reset();
    NotificationCenter::default_().post("changeTheme");
    NotificationCenter::default_().post("changeLanguage");
    EXPECT_EQ(adopterCounts.themeUpdates, 1);
    EXPECT_EQ(adopterCounts.languageUpdates, 1);
    EXPECT_EQ(plainCounts.changeTheme, 1);
}

TEST_F(SuperViewControllerTest, SetSortKeepsEnglishTitlesTicksDefaultsAndTranslates) {
    SwitchLanguageUtil::setUserLanguage("de");
    SuperViewController screen;
    kit::PopUpButton popup;
    popup.addItem("Name", 1);
    popup.addItem("Size", 2);
    popup.addItem("Ascending", 3);
    popup.addItem("Descending", 4);
    popup.addItem("Date", 2);  // a second item of one tag shows the first one's translation
    std::map<int, QString> sortDict;

    struct Expect {
        int tag;
        QString english;
        int state;
    };
    const std::vector<Expect> expected{
        {1, "Name", 0}, {2, "Size", 1}, {3, "Ascending", 0}, {4, "Descending", 1}, {2, "Size", 1}};
    // Compares each item's title with the current translation of its expected English word, and
    // its tick state with states[i].
    auto check = [&](const std::vector<int>& states) {
        const auto items = popup.itemArray();
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i]->title(), LocalizationInfo::valueOf(expected[i].english));
            EXPECT_EQ(items[i]->state(), states[i]);
        }
    };
    // Item 4 ("Date") reads as "Size" only after translation: its own title decides its first tick.
    screen.setSort(&popup, sortDict, true);
    check({0, 1, 0, 1, 0});
    // sortDict keeps the first English title seen per tag, so the later Date item at tag 2 does
    // not replace Size.
    EXPECT_EQ(sortDict,
              (std::map<int, QString>{{1, "Name"}, {2, "Size"}, {3, "Ascending"}, {4, "Descending"}}));
    // Confirms German translations are active, so the title checks actually compare translated
    // text.
    ASSERT_EQ(LocalizationInfo::valueOf("Size"), QString::fromUtf8("Größe"));
    // setSort also applies the Font#12 font and the MainTextColor tint from the style table.
    EXPECT_EQ(popup.font(), UIInfo::defaults().nsFont("Font#12"));
    EXPECT_EQ(popup.contentTintColor(), UIInfo::defaults().nsColor("MainTextColor"));

    // Re-translating leaves the ticks; a first-time call over translated titles
    // ticks only what still reads as a default word.
    popup.itemAt(0)->setState(1);
    // Without the third argument, setSort only retranslates from sortDict. The hand-set tick on
    // item 0 survives and sortDict is unchanged.
    SwitchLanguageUtil::setUserLanguage("fr");
    screen.setSort(&popup, sortDict);
    check({1, 1, 0, 1, 0});
    EXPECT_EQ(sortDict.at(2), "Size");
    // Only an item whose translated title still reads as a default word is ticked.
    ASSERT_NE(LocalizationInfo::valueOf("Size"), QStringLiteral("Size"));
    // Whether the French word for Descending differs from the English one is not fixed here, so
    // its expected tick is computed.
    const int descendingReadsEnglish = LocalizationInfo::valueOf("Descending") == QStringLiteral("Descending") ? 1 : 0;
    screen.setSort(&popup, sortDict, true);
    check({0, 0, 0, descendingReadsEnglish, 0});
}
