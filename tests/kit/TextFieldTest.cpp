/*
 * Tests kit::TextField and its attributed-string helpers: line breaking, elision, tooltips,
 * selection contrast while editing, and whether repainting after a change matches a freshly built
 * field. Rendering checks grab the widget through ScreenGrab, which also stores the image under
 * the given name. They count horizontal bands of ink, using the top-left pixel's colour as the
 * background. Widths and elision are measured with attributedStringWidth in the same fixed font
 * from testFont, so the measurements compare.
 */
#include "kit/TextField.h"

#include "ScreenGrab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <functional>

using kit::AttributedString;
using kit::LineBreakMode;
using kit::TextAttributes;
using kit::TextField;

namespace {

// A fixed family and pixel size keep text widths, and so elision and line counts, stable on
// machines that have this font.
QFont testFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    return font;
}

}  // namespace

TEST(TextField, WrappingFieldStartsANewLineAtALineBreak) {
    // Short halves in a wide field: only the line break can put the second one on a line of its own.
    struct Case {
        bool singleLine;
        LineBreakMode mode;
        int lines;
        const char* name;
    };
    // Only the wrapping modes of a multi-line field give two lines. Single-line mode and tail
    // truncation keep the newline from starting a second line, while stringValue still holds it.
    for (const auto& c : std::vector<Case>{{false, LineBreakMode::WordWrapping, 2, "textfield-break-word"},
                                           {false, LineBreakMode::CharWrapping, 2, "textfield-break-char"},
                                           {true, LineBreakMode::WordWrapping, 1, "textfield-break-single"},
                                           {false, LineBreakMode::TruncatingTail, 1, "textfield-break-tail"}}) {
        SCOPED_TRACE(c.name);
        TextField field;
        field.setTextFont(testFont());
        field.setTextColor(Qt::black);
        field.setUsesSingleLineMode(c.singleLine);
        field.setLineBreakMode(c.mode);
        field.setStringValue(QStringLiteral("4 / 7 Files\n12 KB"));
        // 300 pixels is wide enough for either half, so any second line can come only from the
        // newline.
        field.resize(300, 40);
        const QImage image = screengrab::grab(field, QStringLiteral("kit"), QString::fromLatin1(c.name));
        ASSERT_FALSE(image.isNull());
        // Each band is a run of rows containing non-background pixels, so each drawn text line
        // counts as one.
        EXPECT_EQ(screengrab::inkBands(image, field.rect(), image.pixelColor(0, 0)), c.lines);
        EXPECT_EQ(field.stringValue(), QStringLiteral("4 / 7 Files\n12 KB"));
    }
}

TEST(TextField, ElisionKeepsTheEndsTheModeAsks) {
    const QString name = QStringLiteral("a-very-long-file-name-that-does-not-fit.tar.gz");
    const AttributedString text(name);
    const qreal full = kit::attributedStringWidth(text, testFont());
    struct Case {
        LineBreakMode mode;
        bool keepsStart;
        bool keepsEnd;
    };
    for (const auto& c : std::vector<Case>{{LineBreakMode::TruncatingTail, true, false},
                                           {LineBreakMode::TruncatingHead, false, true},
                                           {LineBreakMode::TruncatingMiddle, true, true}}) {
        SCOPED_TRACE(int(c.mode));
        // Half the full width forces a cut; the result must fit that width and contain the
        // ellipsis U+2026.
        const AttributedString elided = kit::elideAttributedString(text, testFont(), full / 2, c.mode);
        EXPECT_LE(kit::attributedStringWidth(elided, testFont()), full / 2);
        EXPECT_TRUE(elided.string().contains(QChar(0x2026)));
        // Tail keeps the start, head keeps the end, and middle keeps both.
        EXPECT_EQ(elided.string().startsWith(QStringLiteral("a-very")), c.keepsStart);
        EXPECT_EQ(elided.string().endsWith(QStringLiteral("tar.gz")), c.keepsEnd);
    }
    // Text that fits, and modes that do not truncate, come back unchanged.
    EXPECT_EQ(kit::elideAttributedString(text, testFont(), full, LineBreakMode::TruncatingTail), text);
    // At full width the text already fits, and Clipping does not elide even at 10 pixels; both
    // return the input unchanged.
    EXPECT_EQ(kit::elideAttributedString(text, testFont(), 10, LineBreakMode::Clipping), text);
}

TEST(TextField, ElisionNeverSplitsACharacterAndKeepsRunColours) {
    // Each emoji is a surrogate pair, so a cut made by UTF-16 unit could leave half a character.
    AttributedString text(QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"));
    text.addAttributes(TextAttributes{QColor(Qt::red), std::nullopt, std::nullopt}, 0, 4);
    const qreal full = kit::attributedStringWidth(text, testFont());
    const AttributedString elided = kit::elideAttributedString(text, testFont(), full * 0.6, LineBreakMode::TruncatingTail);
    // Only emoji halves and the ellipsis may remain; any other character means a pair was split.
    for (const QChar c : elided.string()) {
        if (c.isHighSurrogate()) continue;
        EXPECT_TRUE(c.isLowSurrogate() || c == QChar(0x2026));
    }
    // The first kept character must still carry the red run's colour.
    EXPECT_EQ(elided.attributesAt(0).foregroundColor, QColor(Qt::red));
}

TEST(TextField, ToolTipOnlyWhileElidedAndNeverAsMarkup) {
    TextField field;
    field.setTextFont(testFont());
    // The text looks like markup; the field must show it literally, and so must its tooltip.
    field.setStringValue(QStringLiteral("<b>x</b> and a long tail of plain words"));
    field.resize(1000, 20);
    // At 1000 pixels the whole text fits; at 60 pixels it does not.
    EXPECT_FALSE(field.isTruncated());
    field.resize(60, 20);
    EXPECT_TRUE(field.isTruncated());
    EXPECT_TRUE(field.displayedString().string().startsWith(QStringLiteral("<b>")));

    field.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&field, &help);
    EXPECT_TRUE(help.isAccepted());
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument shown;
    // Parsing the tip as HTML must give back the plain value, which shows the tags were escaped,
    // not rendered as bold.
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), field.stringValue());
    QToolTip::hideText();

    // Whole text shown: the event is left unhandled, so no tip comes up.
    field.resize(1000, 20);
    QHelpEvent again(QEvent::ToolTip, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&field, &again);
    // The event is left unaccepted, so it passes on and no tip appears while nothing is cut.
    EXPECT_FALSE(again.isAccepted());
}

TEST(TextField, PlainValueTakesTheFieldsOwnLookAndReplacesEarlierAttributes) {
    TextField field;
    field.setTextColor(QColor(Qt::darkGreen));
    field.setAttributedStringValue(AttributedString(QStringLiteral("old"), TextAttributes{QColor(Qt::red), std::nullopt, std::nullopt}));
    // setStringValue drops the red run and styles the whole string in the field's own colour,
    // leaving a single run.
    field.setStringValue(QStringLiteral("new"));
    ASSERT_EQ(field.attributedStringValue().runs().size(), 1);
    EXPECT_EQ(field.attributedStringValue().attributesAt(0).foregroundColor, QColor(Qt::darkGreen));
}

TEST(TextField, EditingReportsTextAndKeepsSelectionReadable) {
    TextField field;
    field.setEditable(true);
    QString reported;
    QObject::connect(&field, &TextField::textDidChange, [&](const QString& text) { reported = text; });
    auto* editor = field.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Typing goes into the inner QLineEdit; the last textDidChange report carries the full text.
    QTest::keyClicks(editor, QStringLiteral("abcd"));
    EXPECT_EQ(reported, QStringLiteral("abcd"));
    EXPECT_EQ(field.stringValue(), QStringLiteral("abcd"));

    // Dark text on a black selection would vanish: the selected text becomes white.
    field.setEditingColors(QColor(34, 36, 48), QColor(Qt::black));
    EXPECT_EQ(field.selectedTextColor(), QColor(Qt::white));
    // 3.0 is the lowest contrast ratio the test accepts between selected text and the selection
    // background.
    EXPECT_GE(kit::contrastRatio(editor->palette().color(QPalette::HighlightedText), editor->palette().color(QPalette::Highlight)), 3.0);
    // A light text colour already stands out and is kept.
    field.setEditingColors(QColor(236, 238, 242), QColor(Qt::black));
    // Light text already stands out on black, so the given colour is kept as is.
    EXPECT_EQ(field.selectedTextColor(), QColor(236, 238, 242));
}

TEST(TextField, APaintedFieldDrawsItsChangesAsAFreshFieldWould) {
    // Each change lands on a field that has already laid out and painted its text; it must draw
    // exactly what a field made in the final state draws.
    const QString longName = QStringLiteral("a-very-long-file-name-that-does-not-fit.tar.gz");
    // The shared start state is a long name, middle-truncated in a 400 by 24 field.
    const auto setUp = [&](TextField& field) {
        field.setTextFont(testFont());
        field.setTextColor(Qt::black);
        field.setLineBreakMode(LineBreakMode::TruncatingMiddle);
        field.setStringValue(longName);
        field.resize(400, 24);
    };
    QFont bold = testFont();
    bold.setBold(true);
    AttributedString styled(QStringLiteral("styled"));
    styled.addAttributes(TextAttributes{QColor(Qt::red), std::nullopt, std::nullopt}, 0, 3);
    struct Case {
        const char* name;
        std::function<void(TextField&)> change;
    };
    const std::vector<Case> cases{
        {"text", [](TextField& f) { f.setStringValue(QStringLiteral("short.txt")); }},
        {"attributed-text", [&](TextField& f) { f.setAttributedStringValue(styled); }},
        {"font", [&](TextField& f) { f.setTextFont(bold); }},
        {"widget-font", [&](TextField& f) {
             // Runs without a font of their own take the widget's.
             f.setAttributedStringValue(AttributedString(longName));
             (void)f.grab();
             // This sets the widget's font, not setTextFont; runs without a font of their own must
             // follow it.
             f.setFont(bold);
         }},
        {"colour", [](TextField& f) { f.setTextColor(Qt::blue); }},
        {"narrower", [](TextField& f) { f.resize(120, 24); }},
        {"taller", [](TextField& f) { f.resize(400, 60); }},
        {"alignment", [](TextField& f) { f.setAlignment(kit::TextAlignment::Right); }},
        {"line-break", [](TextField& f) {
             // Narrowed first, so the head truncation actually cuts the text.
             f.resize(120, 24);
             f.setLineBreakMode(LineBreakMode::TruncatingHead);
         }},
        {"emptied", [](TextField& f) {
             f.setPlaceholderString(QStringLiteral("Search"));
             // With the value emptied, the placeholder is what gets drawn.
             f.setStringValue(QString());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextField painted;
        setUp(painted);
        // Painting before the change builds any cached layout or elision from the old state.
        const QImage before = painted.grab().toImage();
        c.change(painted);
        const QImage after = screengrab::grab(painted, QStringLiteral("kit"), QStringLiteral("textfield-changed-") + c.name);
        TextField fresh;
        setUp(fresh);
        c.change(fresh);
        const QImage expected = fresh.grab().toImage();
        ASSERT_FALSE(after.isNull());
        // The image must differ from before and equal the fresh field's image. It must also not be
        // one flat colour, so a field that paints nothing cannot pass.
        EXPECT_NE(after, before);
        EXPECT_EQ(after, expected);
        EXPECT_FALSE(screengrab::isOneFlatColour(after));
    }
}

TEST(TextField, RestylingKeepsTheElisionRightWhenOnlyTheColourChanges) {
    TextField field;
    // 90 pixels is too narrow for the text at 12 pixels.
    field.resize(90, 20);
    const QString text = QStringLiteral("a name long enough to be cut short");
    const auto styled = [&](const QColor& colour, int pixelSize) {
        QFont font = testFont();
        font.setPixelSize(pixelSize);
        return AttributedString(text, TextAttributes{colour, font, kit::ParagraphStyle{kit::TextAlignment::Left, 0}});
    };
    field.setAttributedStringValue(styled(Qt::black, 12));
    ASSERT_TRUE(field.isTruncated());
    // Same size, new colour: the text stays truncated, and the displayed string must carry blue
    // rather than the earlier black.
    field.setAttributedStringValue(styled(Qt::blue, 12));
    EXPECT_TRUE(field.isTruncated());
    EXPECT_EQ(field.displayedString().attributesAt(0).foregroundColor, QColor(Qt::blue));
    // A smaller font is a new width: measured again, the text now fits.
    field.setAttributedStringValue(styled(Qt::blue, 2));
    EXPECT_FALSE(field.isTruncated());
    // Back at 12 pixels, the truncation must return.
    field.setAttributedStringValue(styled(Qt::black, 12));
    EXPECT_TRUE(field.isTruncated());
}
