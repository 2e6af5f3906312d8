/*
 * Tests how SwitchLanguageUtil gets a code from the environment, which codes may name a folder,
 * and how a choice is stored under a key derived from the host identifier. It also checks that
 * "changeLanguage" is posted only when the stored value changes, and that LocalizationInfo lookups
 * use .lproj tables with an English fallback and a table kept until kRecheckInterval passes. The
 * fixture clears LANGUAGE, LC_ALL and LC_MESSAGES and sets LANG to fr_CA, so the system language
 * is "fr", and posted_ counts notifications.
 */
#include "Util/SwitchLanguageUtil.h"

#include "BundleFixture.h"
#include "Util/LocalizationInfo.h"
#include "Util/PreferenceService.h"
#include "platform/foundation/NotificationCenter.h"

using platform::foundation::NotificationCenter;

namespace {

class SwitchLanguageTest : public BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        // The observer checks that each notification comes from notificationSender. It captures
        // this, so it is removed in TearDown before the fixture goes away.
        token_ = NotificationCenter::default_().addObserver(
            "changeLanguage", nullptr, [this](const platform::foundation::Notification& note) {
                ++posted_;
                EXPECT_EQ(note.object, SwitchLanguageUtil::notificationSender());
            });
    }
    void TearDown() override {
        NotificationCenter::default_().removeObserver(token_);
        BundleFixture::TearDown();
    }
    std::optional<std::string> stored() { return SwitchLanguageUtil::userLanguage(); }

    // These members are built before SetUp runs, so the system language is already "fr" by the
    // time any test starts.
    testsupport::ScopedEnv language_{"LANGUAGE", ""};
    testsupport::ScopedEnv all_{"LC_ALL", ""};
    testsupport::ScopedEnv messages_{"LC_MESSAGES", ""};
    testsupport::ScopedEnv lang_{"LANG", "fr_CA.UTF-8"};
    NotificationCenter::Token token_ = 0;
    int posted_ = 0;
};

}  // namespace

// LANG is mapped by prefix: zh_TW, zh_HK and zh_MO give zh-Hant and other zh give zh-Hans; pt_PT
// gives pt but pt_BR gives en. C, POSIX, empty, and locales with no entry in the table fall back
// to en, and the encoding and @ modifier are ignored.
TEST(SwitchLanguageUtil, SystemLocaleMapsThroughThePrefixTable) {
    struct Case {
        std::string locale;
        std::string code;
    };
    for (const auto& c : std::vector<Case>{{"zh_TW.UTF-8", "zh-Hant"}, {"zh_HK", "zh-Hant"}, {"zh_MO.UTF-8", "zh-Hant"},
                                           {"zh_CN.UTF-8", "zh-Hans"}, {"zh_SG", "zh-Hans"}, {"ja_JP.UTF-8", "ja"},
                                           {"pt_PT.UTF-8", "pt"}, {"pt_BR.UTF-8", "en"}, {"sv_SE.UTF-8", "en"},
                                           {"de_DE@euro", "de"}, {"C.UTF-8", "en"}, {"POSIX", "en"}, {"", "en"},
                                           {"ko_KR.UTF-8", "ko"}, {"nl_NL", "nl"}, {"en_GB.UTF-8", "en"}}) {
        SCOPED_TRACE(c.locale);
        // The higher-priority variables are cleared each round so that only LANG decides.
        testsupport::ScopedEnv language("LANGUAGE", "");
        testsupport::ScopedEnv all("LC_ALL", "");
        testsupport::ScopedEnv messages("LC_MESSAGES", "");
        testsupport::ScopedEnv lang("LANG", c.locale);
        EXPECT_EQ(SwitchLanguageUtil::languageCode(SwitchLanguageUtil::systemPreferredLanguage()), c.code);
    }
    // LANGUAGE's first entry comes before the locale variables.
    testsupport::ScopedEnv language("LANGUAGE", "ru:en");
    testsupport::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(SwitchLanguageUtil::languageCode(SwitchLanguageUtil::systemPreferredLanguage()), "ru");
    // Tags of the platform's own form map by prefix, case-sensitively.
    EXPECT_EQ(SwitchLanguageUtil::languageCode("zh-Hant-TW"), "zh-Hant");
    EXPECT_EQ(SwitchLanguageUtil::languageCode("pt-PT"), "pt");
    // With case-sensitive prefixes, "EN" matches nothing, so "en" here is the default rather than
    // a match.
    EXPECT_EQ(SwitchLanguageUtil::languageCode("EN"), "en");
}

TEST(SwitchLanguageUtil, OnlyCodesOfTheExpectedShapeCanNameAFolder) {
    // Accepted codes run from a 2-3 letter language up to three hyphenated parts, as in
    // "sr-Latn-RS". Path characters, dots, underscores, a stray hyphen, one letter, a digit,
    // one-letter parts and four parts are all refused.
    for (const std::string code : {"en", "zh-Hans", "pt-PT", "yue", "sr-Latn-RS"}) EXPECT_TRUE(SwitchLanguageUtil::isValidLanguageCode(code)) << code;
    for (const std::string code : {"", "e", "../en", "en/..", "en.lproj", "en-", "-en", "en_US", "a-b", "e1", "en-x-y-z"}) {
        EXPECT_FALSE(SwitchLanguageUtil::isValidLanguageCode(code)) << code;
    }
}

// With nothing stored, getCurrentLanguage reports the system's "fr" without saving it.
// initUserLanguage stores a value only while the key is empty, so a later change to LANG is not
// picked up.
TEST_F(SwitchLanguageTest, InitialLanguageComesFromTheSystemAndIsStoredOnce) {
    EXPECT_EQ(SwitchLanguageUtil::getCurrentLanguage(), "fr");
    EXPECT_FALSE(stored());  // reading stores nothing
    SwitchLanguageUtil::initUserLanguage();
    EXPECT_EQ(stored(), "fr");
    EXPECT_EQ(SwitchLanguageUtil::localLanguageKey(), "test.host.UserDefaults.SwitchLanguageService");
    testsupport::ScopedEnv lang("LANG", "de_DE.UTF-8");
    SwitchLanguageUtil::initUserLanguage();
    EXPECT_EQ(stored(), "fr");
}

// changeLanguage compares against the current language, even one taken from the system, so "fr"
// stores nothing and posts nothing.
TEST_F(SwitchLanguageTest, ChangeLanguagePostsOnlyWhenItStores) {
    SwitchLanguageUtil::changeLanguage("fr");  // already current
    EXPECT_EQ(posted_, 0);
    EXPECT_FALSE(stored());
    SwitchLanguageUtil::changeLanguage("de");
    EXPECT_EQ(posted_, 1);
    EXPECT_EQ(stored(), "de");
    SwitchLanguageUtil::changeLanguage("de");
    EXPECT_EQ(posted_, 1);
}

TEST_F(SwitchLanguageTest, LookupsUseTheLanguageTableAndFallBackToEnglish) {
    addLanguage("en", "\"Confirm\" = \"Confirm\";\n\"Cancel\" = \"Cancel\";\n");
    addLanguage("de", "/* German */\n\"Confirm\" = \"Bestätigen\";\n");
    addEmptyFolder("ja");
    struct Case {
        std::string storedCode;
        QString key;
        QString text;
        std::string storedAfter;
    };
    for (const auto& c : std::vector<Case>{
             {"de", "Confirm", "Bestätigen", "de"},
             {"de", "Cancel", "Cancel", "de"},       // missing key: the key itself
             {"ja", "Confirm", "Confirm", "en"},     // folder without table: English, stored
             {"ko", "Cancel", "Cancel", "en"},       // no folder: English, stored
             {"../de", "Confirm", "Confirm", "en"},  // not a code: never a path
         }) {
        SCOPED_TRACE(c.storedCode);
        // The code is written straight to preferences instead of through changeLanguage, so no
        // notification is expected even when a fallback rewrites it to "en".
        PreferenceService::def().set(SwitchLanguageUtil::localLanguageKey(), c.storedCode);
        EXPECT_EQ(LocalizationInfo::valueOf(c.key), c.text);
        EXPECT_EQ(stored(), c.storedAfter);
    }
    EXPECT_EQ(posted_, 0);  // falling back never announces a change
}

// With neither the stored language's folder nor an English folder usable, the key comes back, "ko"
// stays stored, and getBundle reports no bundle.
TEST_F(SwitchLanguageTest, WithoutAnEnglishFolderTheKeyIsShown) {
    addEmptyFolder("ja");
    PreferenceService::def().set(SwitchLanguageUtil::localLanguageKey(), std::string("ko"));
    EXPECT_EQ(LocalizationInfo::valueOf("Confirm"), "Confirm");
    EXPECT_EQ(stored(), "ko");
    EXPECT_FALSE(SwitchLanguageUtil::getBundle());
}

// A fake clock lets the interval be stepped exactly: one millisecond short, the kept table still
// answers; at kRecheckInterval the edited file is read.
TEST_F(SwitchLanguageTest, AFoundTableIsKeptForAnIntervalButAStoredLanguageShowsAtOnce) {
    auto now = std::chrono::steady_clock::now();
    SwitchLanguageUtil::setClockForTesting([&now] { return now; });
    addLanguage("en", "\"Confirm\" = \"Confirm\";\n");
    addLanguage("de", "\"Confirm\" = \"Bestätigen\";\n");
    SwitchLanguageUtil::changeLanguage("de");
    EXPECT_EQ(LocalizationInfo::valueOf("Confirm"), "Bestätigen");

    // The table edited in place: the kept one serves until the interval has passed.
    addLanguage("de", "\"Confirm\" = \"Jawohl, bestätigen\";\n");
    now += SwitchLanguageUtil::kRecheckInterval - std::chrono::milliseconds(1);
    EXPECT_EQ(LocalizationInfo::valueOf("Confirm"), "Bestätigen");
    now += std::chrono::milliseconds(1);
    EXPECT_EQ(LocalizationInfo::valueOf("Confirm"), "Jawohl, bestätigen");

    // Another language stored by this process, or the bundle pointed elsewhere, is seen without waiting.
    SwitchLanguageUtil::changeLanguage("en");
    EXPECT_EQ(LocalizationInfo::valueOf("Confirm"), "Confirm");
    PreferenceService::def().set(SwitchLanguageUtil::localLanguageKey(), std::string("de"));
    // Going back to "de" by a direct write shows the edited table at once, not the older text kept
    // before.
    EXPECT_EQ(LocalizationInfo::valueOf("Confirm"), "Jawohl, bestätigen");
    platform::foundation::Bundle::setMainBundleRootForTesting(temp_.path().string() + "/Elsewhere.app");
    EXPECT_EQ(LocalizationInfo::valueOf("Confirm"), "Confirm");  // no folders there: the key itself
    // An empty function puts the real clock back, so later tests are not driven by the captured
    // now.
    SwitchLanguageUtil::setClockForTesting({});
}
