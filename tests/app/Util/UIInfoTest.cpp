/*
 * Tests UIInfo, which reads a style table property list from the main bundle into MyUI records and
 * answers colour, font and gradient lookups. In dark mode a lookup tries the key with "Dark"
 * appended first. A member is taken only when its stored value has the expected type; any other
 * value leaves the record's default. The table file is looked at again only after kRecheckInterval
 * on UIInfo's clock. For that reason the fixture resets the clock after each test, and it sets
 * Light mode before each one because UIInfo::defaults is shared.
 */
#include "Util/UIInfo.h"

#include "BundleFixture.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <chrono>
#include <filesystem>
#include <fstream>

using Dict = platform::foundation::PropertyList::Dictionary;
using Array = platform::foundation::PropertyList::Array;
using PL = platform::foundation::PropertyList;

namespace {

class UIInfoTest : public BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        UIInfo::defaults().setMode("Light");
    }
    void TearDown() override {
        // Clears any frozen clock a test installed so later tests do not inherit it.
        UIInfo::defaults().setClockForTesting({});
        BundleFixture::TearDown();
    }
    UIInfo& info() { return UIInfo::defaults(); }
};

}  // namespace

TEST_F(UIInfoTest, EntryMembersAreTakenOnlyWithTheirOwnType) {
    // Colour components accept whole numbers stored as reals but not fractions, alpha and size
    // accept reals, and numeric-looking strings are ignored.
    writeTable(PL(Dict{
        {"Reals", PL(Dict{{"red", PL(255.0)}, {"green", PL(12.5)}, {"blue", PL(7)}, {"alpha", PL(0.25)}, {"size", PL(14.5)}})},
        {"Texts", PL(Dict{{"red", PL("255")}, {"alpha", PL("0.5")}, {"size", PL(20)}, {"name", PL("Face")}, {"weight", PL("Bold")}})},
        {"Wrong", PL(Dict{{"name", PL(3)}, {"weight", PL(true)}, {"size", PL("9")}})},
        {"NotADictionary", PL("Font#12")},
    }));
    const auto table = info().AllUIs();
    ASSERT_TRUE(table);
    const MyUI reals = table->at("Reals");
    // 255.0 is accepted as a whole number, while 12.5 is rejected and leaves green at 0.
    EXPECT_EQ(reals.red, 255);    // 255.0 is a whole number
    EXPECT_EQ(reals.green, 0);    // 12.5 counts as another type
    EXPECT_EQ(reals.blue, 7);
    EXPECT_EQ(reals.alpha, 0.25);
    EXPECT_EQ(reals.size, 14.5);
    const MyUI texts = table->at("Texts");
    EXPECT_EQ(texts.red, 0);
    // The string "0.5" is ignored, leaving the default alpha of 1.
    EXPECT_EQ(texts.alpha, 1);
    EXPECT_EQ(texts.size, 20);
    // faceName joins the name and the weight with a hyphen.
    EXPECT_EQ(texts.faceName(), "Face-Bold");
    // With every member of the wrong type, the record equals a default MyUI.
    EXPECT_EQ(table->at("Wrong"), MyUI());
    // An entry whose value is not a dictionary is left out of the table altogether.
    EXPECT_EQ(table->count("NotADictionary"), 0u);
}

TEST_F(UIInfoTest, GradientStopsAreReadOnlyUnderGradualKeys) {
    // The middle stop is a string and is skipped, so only two stops remain.
    const PL stops(Array{PL(Dict{{"red", PL(255)}}), PL("skip me"),
                         PL(Dict{{"red", PL(1)}, {"green", PL(2)}, {"blue", PL(3)}, {"alpha", PL(0.5)}})});
    writeTable(PL(Dict{{"MainGRADUALColors", PL(Dict{{"colors", stops}})},
                       {"MainColors", PL(Dict{{"colors", stops}})},
                       {"OtherGradual", PL(Dict{{"colors", PL("not an array")}})}}));
    const auto table = info().AllUIs();
    ASSERT_TRUE(table);
    // "MainGRADUALColors" reads its stops. "MainColors" has the same stops but ignores them, and
    // "OtherGradual" has colors that are not an array.
    const auto& gradual = table->at("MainGRADUALColors").gradual;
    ASSERT_EQ(gradual.size(), 2u);
    // A stop without alpha gets 0, unlike a record, whose alpha defaults to 1.
    EXPECT_EQ(gradual[0], (MyUI::GradientStop{255, 0, 0, 0}));  // no alpha: transparent
    EXPECT_EQ(gradual[1], (MyUI::GradientStop{1, 2, 3, 0.5}));
    EXPECT_TRUE(table->at("MainColors").gradual.empty());
    EXPECT_TRUE(table->at("OtherGradual").gradual.empty());

    // The stops become QColors with their alpha intact, so the first stays fully transparent.
    const QList<QColor> colors = info().nsGradualColor("MainGRADUALColors");
    ASSERT_EQ(colors.size(), 2);
    EXPECT_EQ(colors[0].red(), 255);
    EXPECT_EQ(colors[0].alpha(), 0);
    EXPECT_EQ(info().nsColors("Missing").size(), 0);
}

TEST_F(UIInfoTest, DarkModeTakesTwinsAndFallsBackToLightEntries) {
    writeTable(PL(Dict{{"Text", PL(Dict{{"red", PL(10)}})},
                       {"TextDark", PL(Dict{{"red", PL(200)}})},
                       {"OnlyLight", PL(Dict{{"red", PL(30)}})}}));
    struct Case {
        QString mode;
        QString key;
        double red;
    };
    // Dark mode prefers the twin key, falls back to the plain key, and gives the default red of 0
    // when neither exists. The mode name is compared exactly, so "dark" behaves like Light.
    for (const auto& c : std::vector<Case>{{"Dark", "Text", 200},
                                           {"Dark", "OnlyLight", 30},
                                           {"Dark", "Missing", 0},
                                           {"dark", "Text", 10},
                                           {"Light", "Text", 10}}) {
        SCOPED_TRACE((c.mode + " " + c.key).toStdString());
        info().setMode(c.mode);
        EXPECT_EQ(info().nsMyUI(c.key).red, c.red);
    }
}

TEST_F(UIInfoTest, MissingOrBrokenTableGivesDefaultRecords) {
    // No file at all.
    EXPECT_FALSE(info().AllUIs());
    EXPECT_EQ(info().nsMyUI("MainTextColor"), MyUI());
    // The default record is black, and an explicit alpha still applies, giving black at half
    // opacity.
    const QColor half = info().nsColor("MainTextColor", 0.5);
    // Masking with 0xFFFFFF compares only the colour channels and drops alpha.
    EXPECT_EQ(half.rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(half.alphaF(), 0.5, 1e-3);

    // A root that is an array.
    ASSERT_TRUE(PL(Array{PL(1)}).writeFile(tablePath(), PL::Format::Xml));
    EXPECT_FALSE(info().AllUIs());
    // Bytes that are no property list.
    std::ofstream(tablePath(), std::ios::trunc) << "not a plist";
    EXPECT_FALSE(info().AllUIs());
    EXPECT_EQ(info().nsMyUI("Anything"), MyUI());
    // A root dictionary without entries.
    writeTable(PL(Dict{}));
    ASSERT_TRUE(info().AllUIs());
    // An empty root dictionary gives a present but empty table, which differs from a missing one.
    EXPECT_TRUE(info().AllUIs()->empty());
}

TEST_F(UIInfoTest, AnEditedTableTakesEffectOnceTheFileIsLookedAtAgain) {
    auto now = std::chrono::steady_clock::now();
    // With the clock frozen, time passes only when now is moved.
    info().setClockForTesting([&now] { return now; });
    const auto red = [this] { return info().nsMyUI("Key").red; };
    writeTable(PL(Dict{{"Key", PL(Dict{{"red", PL(1)}})}}));
    EXPECT_EQ(red(), 1);
    writeTable(PL(Dict{{"Key", PL(Dict{{"red", PL(2)}})}}));
    now += UIInfo::kRecheckInterval / 2;
    // Half an interval after the last look, the edited file is not read again.
    EXPECT_EQ(red(), 1);  // looked at less than an interval ago
    now += UIInfo::kRecheckInterval / 2;
    // Once a full interval has passed since the last look, the file is re-read.
    EXPECT_EQ(red(), 2);
    std::filesystem::remove(tablePath());
    now += UIInfo::kRecheckInterval;
    // The table was deleted, so after the next recheck lookups give default records.
    EXPECT_EQ(red(), 0);
    // A missing table is looked for at every lookup: one written now counts at once.
    writeTable(PL(Dict{{"Key", PL(Dict{{"red", PL(3)}})}}));
    EXPECT_EQ(red(), 3);

    // Another main bundle counts at once too, its table included.
    const std::string other = (temp_.path() / "Other.app").string();
    std::filesystem::create_directories(other + "/Contents/Resources");
    // The bundle's "File Name" of "Other" matches the table written beside it, OtherUI.plist.
    ASSERT_TRUE(PL(Dict{{"File Name", PL("Other")}}).writeFile(other + "/Contents/Info.plist", PL::Format::Xml));
    ASSERT_TRUE(PL(Dict{{"Key", PL(Dict{{"red", PL(4)}})}})
                    .writeFile(other + "/Contents/Resources/OtherUI.plist", PL::Format::Xml));
    platform::foundation::Bundle::setMainBundleRootForTesting(other);
    EXPECT_EQ(red(), 4);
    platform::foundation::Bundle::setMainBundleRootForTesting(root());
    // Switching back reads the first bundle's table again at once, without waiting for an
    // interval.
    EXPECT_EQ(red(), 3);
}

TEST_F(UIInfoTest, CombinedRecordTakesFontAndColourFromTwoKeysWithoutGradient) {
    writeTable(PL(Dict{{"Font", PL(Dict{{"name", PL("Face")}, {"size", PL(30)}, {"red", PL(9)}})},
                       {"AccentGradual", PL(Dict{{"green", PL(100)}, {"alpha", PL(0.5)},
                                                 {"colors", PL(Array{PL(Dict{{"red", PL(1)}})})}})}}));
    // Name and size come from the first key and colour members from the second. The first key's
    // red is dropped, and the second key's stops are not copied.
    const MyUI combined = info().nsMyUI("Font", "AccentGradual");
    EXPECT_EQ(combined.name, "Face");
    EXPECT_EQ(combined.size, 30);
    EXPECT_EQ(combined.red, 0);
    EXPECT_EQ(combined.green, 100);
    EXPECT_EQ(combined.alpha, 0.5);
    EXPECT_TRUE(combined.gradual.empty());
}

TEST_F(UIInfoTest, AlphaArgumentReplacesTheRecordsUnlessItIsMinusOne) {
    writeTable(PL(Dict{{"Half", PL(Dict{{"red", PL(255)}, {"alpha", PL(0.5)}})},
                       {"Bright", PL(Dict{{"red", PL(510)}, {"alpha", PL(1)}})}}));
    EXPECT_NEAR(info().nsColor("Half").alphaF(), 0.5, 1e-3);
    // -1 is the default alpha argument and keeps the record's 0.5.
    EXPECT_NEAR(info().nsColor("Half", -1).alphaF(), 0.5, 1e-3);
    EXPECT_NEAR(info().nsColor("Half", 0).alphaF(), 0.0, 1e-3);
    // A negative alpha is passed on, not replaced by the record's: it paints as transparent, not black.
    const QColor negative = info().nsColor("Half", -0.5);
    EXPECT_TRUE(negative.isValid());
    EXPECT_NEAR(negative.alphaF(), 0.0, 1e-3);
    // Components above 255 are not clamped into the normal range.
    EXPECT_GT(info().nsColor("Bright").redF(), 1.0f);
    // The font colour is the plain colour lookup with the record's own alpha.
    EXPECT_EQ(info().nsFontColor("Half"), info().nsColor("Half", -1));
}

TEST_F(UIInfoTest, FontsResolveFaceAndWeightOrFallBackToThePlainFont) {
    // The checks below need this exact family installed, so the test stops early without it.
    ASSERT_TRUE(QFontDatabase::hasFamily("Liberation Sans")) << "fonts-liberation2 is not installed";
    writeTable(PL(Dict{{"Plain", PL(Dict{{"name", PL("Liberation Sans")}, {"size", PL(16)}})},
                       {"Bold", PL(Dict{{"name", PL("Liberation Sans")}, {"weight", PL("Bold")}, {"size", PL(16)}})},
                       {"NoSuchWeight", PL(Dict{{"name", PL("Liberation Sans")}, {"weight", PL("Hairline")}})},
                       {"NoSuchFace", PL(Dict{{"name", PL("No Such Face 9")}})}}));
    const QFont plain = info().nsFont("Plain");
    EXPECT_EQ(QFontInfo(plain).family(), "Liberation Sans");
    EXPECT_FALSE(QFontInfo(plain).bold());
    // One point of the style is one logical pixel.
    EXPECT_EQ(QFontInfo(plain).pixelSize(), 16);
    EXPECT_TRUE(QFontInfo(info().nsFont("Bold")).bold());
    // An unknown weight or an unknown face gives a default QFont rather than a nearest match.
    EXPECT_EQ(info().nsFont("NoSuchWeight"), QFont());
    EXPECT_EQ(info().nsFont("NoSuchFace"), QFont());
}
