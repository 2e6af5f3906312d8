/*
 * Covers UIUtil's text styling helpers and checks them against MyUI records built in code or read
 * through UIInfo. autoSize searches downward for the largest font size at which a text fits its
 * field. setDifferentColor colours one substring, setTextAttribute replaces a field's attributes
 * wholesale, and the width measures are checked to agree. StubbedWidth overrides the virtual
 * getTextWidth so every step of the size search can be counted. The BundleFixture tests write a
 * style table and set Light mode before they use keyed lookups.
 */
#include "Util/UIUtil.h"

#include "BundleFixture.h"
#include "Util/UIInfo.h"

#include <QPushButton>

#include "kit/Backgrounds.h"

using Dict = platform::foundation::PropertyList::Dictionary;
using PL = platform::foundation::PropertyList;
using kit::TextAlignment;

namespace {

// Builds a style with only name, size and red set; every other member keeps its default.
MyUI styleOf(double size, double red = 0) {
    MyUI ui;
    ui.name = QStringLiteral("Liberation Sans");
    ui.size = size;
    ui.red = red;
    return ui;
}

// Measures every text as 10 units per point of size, so the fitting search is predictable.
class StubbedWidth : public UIUtil {
public:
    // Records each size asked for so the test can count candidates, and gives an empty text width
    // 0.
    qreal getTextWidth(const MyUI&, const QString& title, qreal size) override {
        measured.push_back(size);
        return title.isEmpty() ? 0 : size * 10;
    }
    using UIUtil::getTextWidth;
    std::vector<qreal> measured;
};

// Returns the first character's font size, or nothing when no font is set.
std::optional<double> shownSize(const kit::TextField& field) {
    const auto font = field.attributedStringValue().attributesAt(0).font;
    if (!font) return std::nullopt;
    return font->pointSizeF();
}

}  // namespace

TEST(UIUtil, AutoSizePicksTheLargestFittingCandidate) {
    struct Case {
        double styleSize;
        int fieldWidth;
        QString text;
        double expected;
        size_t measures;
    };
    // Candidates start at the style's size and step down by 1 while they stay at least 8. The
    // first one no wider than the field wins, otherwise the last one is used. For 12 and width 100
    // the candidates are 120, 110 and 100: the third fits, giving 10 after three measures.
    for (const auto& c : std::vector<Case>{
             {12, 200, "text", 12, 1},    // fits at once
             {12, 100, "text", 10, 3},    // 120, 110, 100: equal width fits
             {12, 10, "text", 8, 5},      // never fits: the last candidate
             {12.5, 90, "text", 8.5, 5},  // 12.5, 11.5, ..., 8.5
             {6, 10, "text", 6, 0},       // below 8: no candidate, the style's own size
             {12, 0, "", 12, 1},          // an empty text fits at the first candidate
         }) {
        // Combining size and width gives each case a distinct trace number.
        SCOPED_TRACE(c.styleSize * 1000 + c.fieldWidth);
        StubbedWidth util;
        kit::TextField field;
        field.resize(c.fieldWidth, 20);
        util.autoSize(&field, c.text, styleOf(c.styleSize), TextAlignment::Center);
        EXPECT_EQ(field.stringValue(), c.text);
        EXPECT_EQ(util.measured.size(), c.measures);
        // Only the font changes; the field keeps its width.
        EXPECT_EQ(field.width(), c.fieldWidth);
        if (!c.text.isEmpty()) {
            // Comparing against a font built the same way keeps any point-size rounding identical
            // on both sides.
            EXPECT_NEAR(*shownSize(field), styleOf(c.expected).font().pointSizeF(), 1e-6);
            EXPECT_EQ(field.attributedStringValue().paragraphStyle()->alignment, TextAlignment::Center);
        }
    }
}

TEST(UIUtil, SetDifferentColorColoursOnlyTheFirstOccurrence) {
    const MyUI normal = styleOf(14, 10);
    const MyUI special = styleOf(24, 200);
    kit::TextField field;
    field.setEditable(true);
    field.setStringValue(QStringLiteral("5 MB of 5 MB"));
    // "5 MB" appears at index 0 and index 8, and only the first occurrence takes the special
    // style.
    UIUtil::instance().setDifferentColor(&field, QStringLiteral("5 MB"), normal, special);
    EXPECT_FALSE(field.isEditable());
    EXPECT_FALSE(field.isSelectable());
    const auto& value = field.attributedStringValue();
    EXPECT_EQ(value.attributesAt(0).foregroundColor, special.color());
    EXPECT_EQ(value.attributesAt(4).foregroundColor, normal.color());
    EXPECT_EQ(value.attributesAt(8).foregroundColor, normal.color());
    // Text in the normal style carries no paragraph style of its own.
    EXPECT_FALSE(value.attributesAt(8).paragraphStyle.has_value());

    struct Case {
        QString in;
        bool withNormal;
    };
    // The cases cover an absent substring, an empty one, a match away from the start, and a call
    // with no normal style.
    for (const auto& c : std::vector<Case>{{"absent", true}, {"", true}, {"of", false}, {"absent", false}}) {
        SCOPED_TRACE(c.in.toStdString());
        field.setStringValue(QStringLiteral("5 MB of 5 MB"));
        UIUtil::instance().setDifferentColor(&field, c.in, c.withNormal ? std::optional(normal) : std::nullopt, special);
        const auto& result = field.attributedStringValue();
        EXPECT_EQ(result.string(), QStringLiteral("5 MB of 5 MB"));
        // An empty substring never counts as found, even though every string contains it.
        const bool found = !c.in.isEmpty() && result.string().contains(c.in);
        const int at = found ? int(result.string().indexOf(c.in)) : 0;
        const auto expectedAtRange = found ? std::optional(special.color())
                                           : (c.withNormal ? std::optional(normal.color()) : std::nullopt);
        EXPECT_EQ(result.attributesAt(at).foregroundColor, expectedAtRange);
        // Outside the coloured range the text has only the normal style, or nothing of its own.
        EXPECT_EQ(result.attributesAt(0 == at && found ? 11 : 0).foregroundColor,
                  c.withNormal ? std::optional(normal.color()) : std::nullopt);
    }
}

TEST(UIUtil, TextAttributesReplaceWhatTheFieldShowed) {
    kit::TextField field;
    kit::AttributedString bold(QStringLiteral("title"));
    QFont boldFont;
    boldFont.setBold(true);
    // The field starts red, bold and right-aligned, so any attribute that survives would show.
    bold.addAttributes(kit::TextAttributes{QColor(Qt::red), boldFont, kit::ParagraphStyle{TextAlignment::Right, 0}});
    field.setAttributedStringValue(bold);
    UIUtil::instance().setTextAttribute(&field, styleOf(14, 20));
    const auto attributes = field.attributedStringValue().attributesAt(0);
    // A single run remains, so none of the earlier attributes carry over.
    EXPECT_EQ(field.attributedStringValue().runs().size(), 1);
    EXPECT_EQ(attributes.foregroundColor, styleOf(14, 20).color());
    EXPECT_EQ(attributes.font, styleOf(14).font());
    // With no alignment argument, the text is left-aligned.
    EXPECT_EQ(attributes.paragraphStyle->alignment, TextAlignment::Left);

    UIUtil::instance().setTextAttribute(&field, styleOf(14), TextAlignment::Center, -12);
    EXPECT_EQ(field.attributedStringValue().paragraphStyle()->alignment, TextAlignment::Center);
    EXPECT_EQ(field.attributedStringValue().paragraphStyle()->tailIndent, -12);

    UIUtil::instance().setTextPlaceholderAttribute(&field, styleOf(12), TextAlignment::Right);
    // With no placeholder text, nothing is added and the placeholder stays empty.
    EXPECT_TRUE(field.placeholderString().isEmpty());
    field.setPlaceholderString(QStringLiteral("Search"));
    UIUtil::instance().setTextPlaceholderAttribute(&field, styleOf(12, 99), TextAlignment::Right);
    EXPECT_EQ(field.placeholderAttributedString().attributesAt(0).foregroundColor, styleOf(12, 99).color());
}

TEST(UIUtil, WidthsAgreeAcrossTheThreeMeasures) {
    UIUtil& util = UIUtil::instance();
    const MyUI ui = styleOf(14);
    const QString text = QStringLiteral("Cleanup Completed");
    EXPECT_GT(util.getTextWidth(ui, text), 0);
    // Without a size argument the style's own size is used.
    EXPECT_EQ(util.getTextWidth(ui, text), util.getTextWidth(ui, text, 14));
    EXPECT_LT(util.getTextWidth(ui, text, 10), util.getTextWidth(ui, text));
    EXPECT_EQ(util.getTextWidth(ui, QString()), 0);
    // Lines are measured separately; the widest counts.
    EXPECT_EQ(util.getTextWidth(ui, text + "\nab"), util.getTextWidth(ui, text));
}

TEST(UIUtil, ExplicitFontNameTextIsWhiteByDefaultAndTakesNoWeight) {
    const auto text = UIUtil::instance().getAttributedString(QStringLiteral("x"), QStringLiteral("Liberation Sans"), 20);
    // Text with an explicit font name is white, has no paragraph style and is not bold.
    EXPECT_EQ(text.attributesAt(0).foregroundColor, QColor(Qt::white));
    EXPECT_FALSE(text.attributesAt(0).paragraphStyle.has_value());
    EXPECT_FALSE(QFontInfo(*text.attributesAt(0).font).bold());
}

TEST(UIUtil, ButtonTitleIsPlainText) {
    QPushButton button;
    UIUtil::instance().setBtnAttribute(&button, QStringLiteral("<b>x"), styleOf(16, 255));
    // The title is set literally, with no rich-text markup, and its colour goes to the palette's
    // ButtonText role.
    EXPECT_EQ(button.text(), QStringLiteral("<b>x"));
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), styleOf(16, 255).color());
}

class UIUtilStyleKeys : public BundleFixture {};

TEST_F(UIUtilStyleKeys, KeyedOperationsUseTheTable) {
    writeTable(PL(Dict{{"Font#30", PL(Dict{{"name", PL("Liberation Sans")}, {"size", PL(30)}})},
                       {"MainTextColor", PL(Dict{{"red", PL(10)}, {"alpha", PL(0.5)}})}}));
    UIInfo::defaults().setMode("Light");
    const auto text = UIUtil::instance().getAttributedString(QStringLiteral("Done"), QStringLiteral("Font#30"),
                                                            QStringLiteral("MainTextColor"), TextAlignment::Center);
    // The keyed overload gives the same font and colour as looking them up in UIInfo directly.
    EXPECT_EQ(text.attributesAt(0).font, UIInfo::defaults().nsFont("Font#30"));
    EXPECT_EQ(text.attributesAt(0).foregroundColor, UIInfo::defaults().nsColor("MainTextColor"));
    EXPECT_NEAR(text.attributesAt(0).foregroundColor->alphaF(), 0.5, 1e-3);

    kit::TextField field;
    field.setStringValue(QStringLiteral("kept"));
    UIUtil::instance().setTextFieldAttribute(&field, QStringLiteral("Font#30"), QStringLiteral("MainTextColor"),
                                             TextAlignment::Right);
    // Styling the field by keys keeps its text unchanged.
    EXPECT_EQ(field.stringValue(), QStringLiteral("kept"));
    EXPECT_EQ(field.textFont(), UIInfo::defaults().nsFont("Font#30"));
    EXPECT_EQ(field.textColor(), UIInfo::defaults().nsColor("MainTextColor"));
    EXPECT_EQ(field.alignment(), TextAlignment::Right);
    // Measuring by key gives the same width as measuring by the record the key resolves to.
    EXPECT_EQ(UIUtil::instance().getTextWidth(QStringLiteral("Font#30"), QStringLiteral("Done")),
              UIUtil::instance().getTextWidth(UIInfo::defaults().nsMyUI("Font#30"), QStringLiteral("Done")));
}

TEST_F(UIUtilStyleKeys, BackgroundsTakeTheStyleColourWithItsOwnAlpha) {
    writeTable(PL(Dict{{"CardBackgroundColor", PL(Dict{{"red", PL(10)}, {"green", PL(20)}, {"blue", PL(30)}, {"alpha", PL(0.5)}})}}));
    UIInfo::defaults().setMode("Light");
    QWidget card;
    // 8 becomes the layer's corner radius.
    UIUtil::instance().setBackground(&card, QStringLiteral("CardBackgroundColor"), 8);
    const auto layer = kit::layerOf(&card);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->backgroundColor(), UIInfo::defaults().nsColor("CardBackgroundColor"));
    EXPECT_EQ(layer->cornerRadius(), 8);
    // A key the table lacks gives opaque black.
    QWidget other;
    UIUtil::instance().setBackground(&other, QStringLiteral("Missing"));
    EXPECT_EQ(kit::layerOf(&other)->backgroundColor(), QColor(Qt::black));
}
