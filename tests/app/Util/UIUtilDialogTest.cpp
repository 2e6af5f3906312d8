/*
 * Checks UIUtil's dialog helpers against a ScriptedAlertPresenter, which is installed as the alert
 * service for each test. Each helper call shows one alert, which the presenter records, and
 * returns the response queued before the call. SetUp adds a German string table and selects "de",
 * so the fixed Confirm and Cancel titles come back translated, while titles passed by the caller
 * stay as given.
 */
#include "Util/UIUtil.h"

#include "BundleFixture.h"
#include "Util/PreferenceService.h"
#include "Util/SwitchLanguageUtil.h"

using kit::AlertStyle;
using kit::ScriptedAlertPresenter;

class UIUtilDialogTest : public BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        addLanguage("en", "");
        // The table maps each fixed English title to its German text in quoted key = value pairs.
        addLanguage("de", "\"Confirm\" = \"Bestätigen\";\n\"Cancel\" = \"Abbrechen\";\n");
        PreferenceService::def().set(SwitchLanguageUtil::localLanguageKey(), std::string("de"));
    }
    std::shared_ptr<ScriptedAlertPresenter> script_ = std::make_shared<ScriptedAlertPresenter>();
    // It is declared after script_, so it is built from an existing presenter and destroyed before
    // it.
    kit::ScopedService<kit::AlertPresenter> installed_{script_};
};

TEST_F(UIUtilDialogTest, ButtonsComeInOrderWithLocalizedFixedTitles) {
    UIUtil& util = UIUtil::instance();
    // Each helper call consumes one queued response, so the response must be queued before the
    // call.
    script_->enqueue(1000);
    util.normalDialog("<b>Title", "text");
    script_->enqueue(1001);
    EXPECT_EQ(util.responseDialog("t", "x", "Later"), 1001);
    script_->enqueue(1000);
    EXPECT_EQ(util.confirmAndExitDialog("Leave?", "", AlertStyle::Warning), 1000);
    script_->enqueue(1001);
    EXPECT_EQ(util.customDialog("t", "x", "One", "Two"), 1001);
    script_->enqueue(1002);
    EXPECT_EQ(util.customDialog("t", "x", "One", "Two", "Three", AlertStyle::Critical), 1002);

    const auto& shown = script_->shown();
    ASSERT_EQ(shown.size(), 5u);
    struct Expected {
        QStringList buttons;
        QString icon;
        AlertStyle style;
    };
    // Only confirmAndExitDialog and customDialog show the app icon, and only the explicit style
    // argument changes the style from Informational.
    const std::vector<Expected> expected{{{"Bestätigen"}, "", AlertStyle::Informational},
                                         {{"Bestätigen", "Later"}, "", AlertStyle::Informational},
                                         {{"Bestätigen", "Abbrechen"}, "AppIcon", AlertStyle::Warning},
                                         {{"One", "Two"}, "AppIcon", AlertStyle::Informational},
                                         {{"One", "Two", "Three"}, "AppIcon", AlertStyle::Critical}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].buttons, expected[i].buttons);
        EXPECT_EQ(shown[i].iconName, expected[i].icon);
        EXPECT_EQ(shown[i].style, expected[i].style);
        // Each alert makes the first button the default one.
        EXPECT_EQ(shown[i].returnButton, 0);
    }
    // Titles are passed on as given; the presenter shows them as plain text.
    EXPECT_EQ(shown[0].messageText, "<b>Title");
}

TEST_F(UIUtilDialogTest, EscapeNeverConfirms) {
    script_->enqueue(ScriptedAlertPresenter::Escape);
    // Escape picks the cancelling code 1001 here. The other two helpers must only avoid the first
    // button's code, 1000.
    EXPECT_EQ(UIUtil::instance().confirmAndExitDialog("Leave?", ""), 1001);
    script_->enqueue(ScriptedAlertPresenter::Escape);
    EXPECT_NE(UIUtil::instance().responseDialog("t", "x", "Later"), 1000);
    script_->enqueue(ScriptedAlertPresenter::Escape);
    EXPECT_NE(UIUtil::instance().customDialog("t", "x", "Accept", "Decline", "Later"), 1000);
}
