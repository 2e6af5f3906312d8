/*
 * Drives each of the four preference panes through their widgets as a user would, then checks the
 * shown texts, the stored settings, the notifications posted, the usage rows sent to the fixture's
 * server and what a forked child reads back. The fixture builds the window for each test. The
 * helpers here do five jobs: reach a pane by its tab index, re-show a tab so it reloads stored
 * values, type into text fields, drag sliders, and read the colour of part of a sentence. Tests
 * that switch tabs rely on showTab waiting for the transition to end before they touch the pane.
 */
#include "PreferencesFixture.h"

#include "Controller/PreferenceControllers/DuplicatePreferenceViewController.h"
#include "Controller/PreferenceControllers/GeneralPreferenceViewController.h"
#include "Controller/PreferenceControllers/SimilarPreferenceViewController.h"
#include "Util/PreferenceService.h"
#include "Util/SwitchThemeUtil.h"
#include "kit/UrlOpener.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QLineEdit>

using platform::foundation::NotificationCenter;
using platform::foundation::UserDefaults;

namespace {

// The accessors below use fixed tab indexes: 0 General, 1 Duplicate, 2 Similar, 3 Uninstaller.
// pane gives null when the view controller at that index is not of the asked type.
class PreferencePanesTest : public PreferencesTest {
protected:
    GeneralPreferenceViewController* general() { return pane<GeneralPreferenceViewController>(0); }
    DuplicatePreferenceViewController* duplicate() { return pane<DuplicatePreferenceViewController>(1); }
    SimilarPreferenceViewController* similar() { return pane<SimilarPreferenceViewController>(2); }
    UninstallerPreferenceViewController* uninstaller() {
        return pane<UninstallerPreferenceViewController>(3);
    }

    // Shows tab `index` anew, so it reads the stored values again.
    void showTab(int index) {
        // Leaving for another tab first forces a real switch even when `index` is already
        // selected. Tab 1 serves as the detour for tab 0, and tab 0 serves for every other tab.
        clickTab(index == 0 ? 1 : 0);
        clickTab(index);
        // Waiting until the pane has no graphics effect left, as the window tests also do after a
        // switch, keeps later reads from hitting a pane in mid-transition.
        pumpUntil([&] { return !tabs_->tabViewItem(index)->view()->graphicsEffect(); });
    }
    // Clears the field's inner line editor, types the text key by key and presses Return, so the
    // pane handles it as one committed entry. A failed assertion only leaves this helper, not the
    // calling test.
    static void type(kit::TextField* field, const QString& text) {
        auto* editor = field->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The user drags the slider to `value` and lets go.
    static void drag(QSlider* slider, std::initializer_list<int> positions) {
        // Holding the slider down around the position changes makes them one drag with a single
        // release. The Similar test relies on this when {4, 5} stores a single stop.
        slider->setSliderDown(true);
        for (const int position : positions) slider->setSliderPosition(position);
        slider->setSliderDown(false);
    }
    // The marking colour the panes use for the highlighted part of their sentences, read from the
    // default UI info.
    static QColor hoverColour() { return UIInfo::defaults().nsColor(QStringLiteral("TextFontHover")); }
    static std::optional<QColor> colourAt(const kit::TextField* field, const QString& part) {
        // Only the first occurrence of `part` is looked up, and its first character's foreground
        // colour stands for the whole part. An absent part gives an empty result.
        const int at = static_cast<int>(field->attributedStringValue().string().indexOf(part));
        if (at < 0) return std::nullopt;
        return field->attributedStringValue().attributesAt(at).foregroundColor;
    }
};

}  // namespace

TEST_F(PreferencePanesTest, GeneralOffersSevenOrThirteenLanguagesByTheProgramsName) {
    struct Case {
        std::optional<std::string> fileName;
        int items;
    };
    // With the shipped name as File Name the pane offers 7 languages. Any other name, or no name,
    // gives 13. Only the longer list has Simplified Chinese, and both lists end with Portuguese.
    for (const Case& c : std::vector<Case>{{"Kelvra Virezar", 7}, {"Other Name", 13}, {std::nullopt, 13}}) {
        SCOPED_TRACE(c.fileName.value_or("(none)"));
        // The bundle is rebuilt for each case, so each window reads that case's Info.plist.
        makeBundle(c.fileName);
        SwitchLanguageUtil::setUserLanguage("en");
        openWindow();
        kit::PopUpButton* languages = general()->languageButton;
        ASSERT_EQ(languages->numberOfItems(), c.items);
        EXPECT_EQ(languages->indexOfSelectedItem(), 0);
        bool simplified = false;
        for (kit::MenuItem* item : languages->itemArray())
            simplified |= item->title() == QString::fromUtf8("简体中文");
        EXPECT_EQ(simplified, c.items == 13);
        EXPECT_EQ(languages->itemAt(c.items - 1)->title(), QString::fromUtf8("Português"));
        if (c.items == 13) {
            const QByteArray russian = languages->itemAt(11)->title().toUtf8();
            EXPECT_EQ(russian.size(), 13);
            EXPECT_EQ(russian.front(), 'P');
        }
    }
}

TEST_F(PreferencePanesTest, GeneralMarksEnglishForCodesOutsideItsTableAndStoresTheChosenCode) {
    // None of these stored codes has an entry in the pane's table, so the pane falls back to
    // marking English, which is item 0.
    for (const char* stored : {"zh-Hans", "ko", "pt-PT"}) {
        SCOPED_TRACE(stored);
        SwitchLanguageUtil::setUserLanguage(stored);
        openWindow();
        kit::PopUpButton* languages = general()->languageButton;
        EXPECT_EQ(languages->titleOfSelectedItem(), "English");
        EXPECT_EQ(languages->itemAt(0)->state(), kit::MenuItem::OnState);
    }
    // Observed only from here on, so the count covers just the two choices below.
    int posted = 0;
    const auto token = NotificationCenter::default_().addObserver(
        SwitchLanguageUtil::changeLanguageNotification, nullptr, [&](const auto&) { ++posted; });
    kit::PopUpButton* languages = general()->languageButton;
    const QStringList titles = general()->localizationDict();
    // Item 6 is Portuguese. The pane stores its code "pt" and broadcasts once.
    languages->choose(6);
    EXPECT_EQ(SwitchLanguageUtil::userLanguage(), "pt");
    EXPECT_EQ(posted, 1);
    // Rebuilt from the same table: the titles stay, the mark moves, the other texts change.
    EXPECT_EQ(general()->localizationDict(), titles);
    EXPECT_EQ(languages->titleOfSelectedItem(), QString::fromUtf8("Português"));
    EXPECT_EQ(languages->itemAt(6)->state(), kit::MenuItem::OnState);
    EXPECT_EQ(languages->itemAt(0)->state(), kit::MenuItem::OffState);
    EXPECT_EQ(general()->themeLabel->stringValue(), "Tema:");
    languages->choose(6);
    EXPECT_EQ(posted, 1) << "the current language posts nothing";
    NotificationCenter::default_().removeObserver(token);
    EXPECT_TRUE(readBackInChild([] { return SwitchLanguageUtil::userLanguage() == "pt"; }));
}

TEST_F(PreferencePanesTest, GeneralCaptionsVersionLineAndThemeChoice) {
    openWindow();
    GeneralPreferenceViewController* tab = general();
    EXPECT_EQ(tab->themeLabel->stringValue(), "Theme:");
    EXPECT_EQ(tab->startLabel->stringValue(), "Start:");
    EXPECT_EQ(tab->languageLabel->stringValue(), "Languages:");
    EXPECT_EQ(tab->updatesLabel->stringValue(), "Update:");
    EXPECT_EQ(tab->supportLabel->stringValue(), "Support:");
    // The version comes from CFBundleShortVersionString, which makeBundle sets to 4.5.6.
    EXPECT_EQ(tab->updatesTips->stringValue(), "Current Version: 4.5.6");
    EXPECT_EQ(tab->supportTips->stringValue(), "Support Center");
    ASSERT_TRUE(tab->supportTips->url);
    EXPECT_EQ(tab->supportTips->url->scheme(), "https");
    EXPECT_EQ(tab->themeButton->titleOfSelectedItem(), "Light");
    EXPECT_EQ(window_->window()->windowTitle(), "Preferences");

    int posted = 0;
    const auto token = NotificationCenter::default_().addObserver(SwitchThemeUtil::changeThemeNotification,
                                                                  nullptr, [&](const auto&) { ++posted; });
    // Item 1 is chosen twice. Unlike the language button, the second choice of the already stored
    // theme still posts and still sends a row.
    tab->themeButton->choose(1);
    tab->themeButton->choose(1);
    NotificationCenter::default_().removeObserver(token);
    EXPECT_EQ(posted, 2) << "choosing the stored theme still restyles";
    EXPECT_EQ(SwitchThemeUtil::getCurrentTheme().theme, ThemeSetting::Dark);
    EXPECT_EQ(tab->themeButton->titleOfSelectedItem(), "Dark");
    EXPECT_EQ(tab->themeButton->itemAt(1)->state(), kit::MenuItem::OnState);
    EXPECT_EQ(rows(2),
              (std::vector<Row>{{"Preferences:SetThemeMode", "Dark"}, {"Preferences:SetThemeMode", "Dark"}}));
    EXPECT_TRUE(
        readBackInChild([] { return SwitchThemeUtil::getCurrentTheme().theme == ThemeSetting::Dark; }));
}

TEST_F(PreferencePanesTest, StartAtLoginStoresOnlyWhatTheLoginItemTook) {
    openWindow();
    QCheckBox* box = general()->startButton;
    EXPECT_FALSE(box->isChecked());
    // The login-item path is taken before any click, so its presence can be checked as the box
    // flips.
    const std::string entry = MenuService::default_().loginItemFile();
    const auto stored = [] { return UserDefaults::standard().boolean(MenuService::launchAtStartupKey); };

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(stored(), true);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(launches(), 1) << "a login item starts the menu-bar application that does not run";

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(stored(), false);
    EXPECT_FALSE(std::filesystem::exists(entry));

    // The autostart folder cannot be made: the login item is refused.
    std::filesystem::remove_all(MenuService::autostartFolder());
    // A plain file in the folder's place makes creating the folder fail.
    std::ofstream(MenuService::autostartFolder()) << "not a folder";
    box->click();
    EXPECT_FALSE(box->isChecked()) << "the box shows the stored value again";
    EXPECT_EQ(stored(), false);

    // The refused attempt still sends an "on" row. The row records the click, while the stored
    // flag and the box stay off.
    EXPECT_EQ(rows(3), (std::vector<Row>{{"Preferences:SetHelper", "on"},
                                         {"Preferences:SetHelper", "off"},
                                         {"Preferences:SetHelper", "on"}}));
    EXPECT_TRUE(readBackInChild([] {
        return UserDefaults::standard().boolean(MenuService::launchAtStartupKey) == std::optional(false);
    }));
}

TEST_F(PreferencePanesTest, UpdateButtonOpensOnlyAnHttpsProductPage) {
    struct Case {
        std::string page;
        std::vector<QUrl> opened;
    };
    // Only the https page is opened. A plain http page and a text that is no address open nothing.
    for (const Case& c :
         std::vector<Case>{{"https://pages.test/product", {QUrl("https://pages.test/product")}},
                           {"http://pages.test/product", {}},
                           {"not an address", {}}}) {
        SCOPED_TRACE(c.page);
        makeBundle("Kelvra Virezar", {{"productPage", c.page}});
        // A fresh recording opener for each case keeps each case's list of opened addresses apart.
        auto opener = std::make_shared<kit::RecordingUrlOpener>();
        kit::ScopedService<kit::UrlOpener> guard(opener);
        openWindow();
        general()->updatesButton->click();
        EXPECT_EQ(opener->opened, c.opened);
    }
}

TEST_F(PreferencePanesTest, DuplicateKeepsSliderNumberUnitAndSentenceInStep) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::optional<int> slideTo;
        std::optional<QString> typed;
        int slider;
        QString number;
        QString unit;
        bool isNumber = true;
    };
    // The slider value is in KB. It shows as whole MB from 1024 up and as KB below, so 1536 shows
    // "1 MB" with the MB figure truncated, while 1023 stays "1023 KB". A typed number is read in
    // the unit on screen: "3" at MB gives 3072 and "0.5" at MB gives 512. Results are held to
    // 1..102400, so "200" at MB, "nan" and "inf" land on 102400, and "-5" or "0" land on 1. A
    // comma decimal or a leading or trailing space counts as no number.
    const std::vector<Case> cases{
        {std::nullopt, {}, {}, 512, "512", "KB"},
        {2048, {}, {}, 2048, "2", "MB"},
        {1536, {}, {}, 1536, "1", "MB"},
        {512, 1023, {}, 1023, "1023", "KB"},
        {512, 1024, {}, 1024, "1", "MB"},
        {2048, {}, "3", 3072, "3", "MB"},
        {2048, {}, "200", 102400, "100", "MB"},
        {2048, {}, "0.5", 512, "512", "KB"},
        {512, {}, "1500", 1500, "1", "MB"},
        {512, {}, "1e3", 1000, "1000", "KB"},
        {512, {}, "nan", 102400, "100", "MB"},
        {512, {}, "inf", 102400, "100", "MB"},
        {512, {}, "-5", 1, "1", "KB"},
        {512, {}, "0", 1, "1", "KB"},
        // Not numbers: nothing moves.
        {2048, {}, "abc", 2048, "abc", "MB", false},
        {2048, {}, "0,5", 2048, "0,5", "MB", false},
        {2048, {}, " 5", 2048, " 5", "MB", false},
        {2048, {}, "5 ", 2048, "5 ", "MB", false},
    };
    openWindow();
    for (const Case& c : cases) {
        // Each trace names the typed text, or the slide target, together with the stored start. A
        // missing one shows as -1.
        SCOPED_TRACE(c.typed.value_or(QString::number(c.slideTo.value_or(-1))).toStdString() + " from " +
                     std::to_string(c.stored.value_or(-1)));
        // Each case sets or removes the stored size itself, and showTab then reloads the pane from
        // it. With nothing stored the pane starts at 512 KB.
        if (c.stored) {
            PreferenceService::setDuplicate(*c.stored);
        } else {
            PreferenceService::def().remove(PreferenceService::duplicateKey());
        }
        showTab(1);
        DuplicatePreferenceViewController* tab = duplicate();
        const QString sentenceBefore = tab->label->stringValue();
        // Before any input, the number and unit inside the sentence already carry the marking
        // colour.
        EXPECT_EQ(colourAt(tab->label, tab->textfield->stringValue() + " " + tab->formatLabel->stringValue()),
                  hoverColour());
        if (c.slideTo) drag(tab->sliderView, {*c.slideTo});
        if (c.typed) type(tab->textfield, *c.typed);
        EXPECT_EQ(tab->sliderView->value(), c.slider);
        EXPECT_EQ(tab->textfield->stringValue(), c.number);
        EXPECT_EQ(tab->formatLabel->stringValue(), c.unit);
        const QString inserted = c.number + " " + c.unit;
        if (!c.isNumber) {
            EXPECT_EQ(tab->label->stringValue(), sentenceBefore)
                << "an entry that is no number changes nothing";
        } else {
            EXPECT_EQ(tab->label->stringValue(),
                      "Files' size smaller than " + inserted + " will be automatically skipped.");
            EXPECT_EQ(colourAt(tab->label, inserted), hoverColour());
        }
    }
    // The last case stored 2048 itself, so reading 2048 back shows that sliding and typing never
    // wrote a size of their own.
    EXPECT_EQ(PreferenceService::getDuplicate(), 2048) << "nothing is stored without OK";
}

TEST_F(PreferencePanesTest, DuplicateOkStoresTheSliderAndClosesTheWindow) {
    PreferenceService::setDuplicate(1536);
    openWindow();
    showTab(1);
    // Typing moves the slider to 3072 KB without storing it.
    type(duplicate()->textfield, "3");
    EXPECT_EQ(duplicate()->sliderView->value(), 3072);
    showTab(1);
    EXPECT_EQ(duplicate()->sliderView->value(), 1536) << "a new showing drops what OK did not store";
    // OK stores the 1536 that the re-show brought back and closes the window, which is why the
    // SetSkippedFileSize and Close rows follow.
    duplicate()->okButton->click();
    pump();
    EXPECT_FALSE(window_->window()->isVisible());
    EXPECT_EQ(PreferenceService::getDuplicate(), 1536);
    // Clicking the already selected General tab records nothing. So the first showTab adds one
    // row, and the second adds two: General, then Duplicate.
    EXPECT_EQ(rows(5), (std::vector<Row>{{"Preferences:OpenDuplicateFinderSetting", ""},
                                         {"Preferences:OpenGeneralSetting", ""},
                                         {"Preferences:OpenDuplicateFinderSetting", ""},
                                         {"Preferences:SetSkippedFileSize", "1536"},
                                         {"Preferences:Close", ""}}));
    EXPECT_TRUE(readBackInChild([] { return PreferenceService::getDuplicate() == 1536; }));
}

TEST_F(PreferencePanesTest, UninstallerFlipsTheStoredFlagAndRelaunchesOnlyAfterTheOldTrayEnded) {
    openWindow();
    showTab(3);
    QCheckBox* box = uninstaller()->stateButton;
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->text(), "Also look for an application's leftovers when it is moved to the Trash");

    // Not started at login: stopped and left stopped.
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(PreferenceService::getIsUninstallerTrashMonitor());
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(PreferenceService::getIsUninstallerTrashMonitor());
    // Each flip stops the running menu-bar application through the notifier, and each stop counts
    // as a kill. Without the login setting nothing is launched again.
    EXPECT_EQ(kills(), 2);
    EXPECT_EQ(rows(3), (std::vector<Row>{{"Preferences:OpenUninstallerSetting", ""},
                                         {"Preferences:SetRemoveRelativeFiles", "On"},
                                         {"Preferences:SetRemoveRelativeFiles", "Off"}}));
    EXPECT_TRUE(readBackInChild([] { return !PreferenceService::getIsUninstallerTrashMonitor(); }));

    // Started at login: the launch waits for the old tray to end.
    UserDefaults::standard().set(MenuService::launchAtStartupKey, platform::foundation::PropertyList(true));
    setTrayRunning(true);
    box->click();
    EXPECT_TRUE(box->isChecked()) << "flag, box and row change at once";
    EXPECT_TRUE(PreferenceService::getIsUninstallerTrashMonitor());
    EXPECT_EQ(rows(4).back(), (Row{"Preferences:SetRemoveRelativeFiles", "On"}));
    // At the fixture's 10 ms poll, 150 ms gives the pane many looks at the process table, all
    // while the old tray is still listed.
    QTest::qWait(150);
    pump();
    EXPECT_EQ(launches(), 0) << "no launch while the old tray runs";
    setTrayRunning(false);
    ASSERT_TRUE(pumpUntil([&] { return launches() == 1; }));
    // Waiting a little after the first launch checks that polling stops and no second launch
    // follows.
    QTest::qWait(50);
    pump();
    EXPECT_EQ(launches(), 1);

    // A tray that never ends: one launch once the bound has passed.
    UninstallerPreferenceViewController::relaunchWaitLimit = std::chrono::milliseconds(200);
    setTrayRunning(true);
    box->click();
    ASSERT_TRUE(pumpUntil([&] { return launches() == 2; }));
    QTest::qWait(50);
    pump();
    EXPECT_EQ(launches(), 2);
    // Both flips in this second part also stopped the tray, which brings the count from 2 to 4.
    EXPECT_EQ(kills(), 4);
}

TEST_F(PreferencePanesTest, SimilarStoresANewStopOnceAndShowsItsPercentage) {
    openWindow();
    showTab(2);
    SimilarPreferenceViewController* tab = similar();
    // The pane shows the stored level 3 as "30%", so each stop stands for ten percent, and stop 5
    // reads "50%".
    EXPECT_EQ(tab->slider->value(), 3);
    EXPECT_TRUE(tab->label->stringValue().startsWith("30%, "));

    drag(tab->slider, {3});     // the stored stop: nothing
    drag(tab->slider, {4, 5});  // one drag, one stop
    EXPECT_EQ(PreferenceService::getSimilarPhoto(), 5);
    EXPECT_TRUE(tab->label->stringValue().startsWith("50%, "));
    EXPECT_EQ(colourAt(tab->label, "50%"), hoverColour());
    EXPECT_FALSE(colourAt(tab->label, ", The").has_value());
    EXPECT_EQ(rows(2), (std::vector<Row>{{"Preferences:OpenSimilarImageFinderSetting", ""},
                                         {"Preferences:SetSimilarityRatio", "50%"}}));
    EXPECT_TRUE(readBackInChild([] { return PreferenceService::getSimilarPhoto() == 5; }));

    // A stored level outside the stops stands at the nearest end and stays stored.
    PreferenceService::setSimilarPhoto(42);
    showTab(2);
    EXPECT_EQ(tab->slider->value(), 9);
    EXPECT_EQ(PreferenceService::getSimilarPhoto(), 42);
}

TEST_F(PreferencePanesTest, EveryTabDrawsItsPaneUnderTheStripInLightAndDark) {
    openWindow();
    QWidget* window = window_->window();
    const QStringList names{"General", "Duplicate", "Similar", "Uninstaller"};
    std::map<QString, double> light;
    // Light runs first, so each pane's dark grab can be compared with the brightness of its own
    // light grab.
    for (const bool dark : {false, true}) {
        SwitchThemeUtil::changeTheme(dark ? 1 : 0);
        // General comes last in each round.
        for (const int index : {1, 2, 3, 0}) {
            const QString name = names[index] + (dark ? "-Dark" : "-Light");
            SCOPED_TRACE(name.toStdString());
            showTab(index);
            const QImage image = screengrab::grab(*window, QStringLiteral("app_tests/preferences"), name);
            ASSERT_FALSE(image.isNull());
            // The grab must be as tall as the window the tab controller computes for this pane,
            // which shows the window was fitted to the pane.
            EXPECT_EQ(image.height(),
                      tabs_->clientSizeFor(tabs_->tabViewItem(index)->view()->size()).height());
            EXPECT_FALSE(screengrab::isOneFlatColour(image));
            if (dark) {
                EXPECT_LT(screengrab::meanLightness(image), light[names[index]]);
            } else {
                light[names[index]] = screengrab::meanLightness(image);
            }
            // The marked part of the sentence is drawn in the marking colour.
            kit::TextField* sentence = index == 1   ? duplicate()->label.data()
                                       : index == 2 ? similar()->label.data()
                                                    : nullptr;
            // General and Uninstaller have no marked sentence to check.
            if (!sentence) continue;
            const QImage drawn = sentence->grab().toImage();
            int marked = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    marked += screengrab::near(drawn.pixelColor(x, y), hoverColour(), 12);
            EXPECT_GT(marked, 5);
        }
    }
}
