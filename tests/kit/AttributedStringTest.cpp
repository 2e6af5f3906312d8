#include "kit/AttributedString.h"

#include <gtest/gtest.h>

using kit::AttributedString;
using kit::TextAttributes;

TEST(AttributedString, AddingAttributesSplitsAndMergesRuns) {
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    AttributedString text(QStringLiteral("hello world"), TextAttributes{red, std::nullopt, std::nullopt});
    text.addAttributes(TextAttributes{blue, std::nullopt, std::nullopt}, 6, 5);
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[0].length, 6);
    EXPECT_EQ(text.attributesAt(8).foregroundColor, blue);

    // A font over the whole text keeps both colours.
    QFont font(QStringLiteral("Liberation Sans"));
    text.addAttributes(TextAttributes{std::nullopt, font, std::nullopt});
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.attributesAt(0).foregroundColor, red);
    EXPECT_EQ(text.attributesAt(10).font, font);

    // Colouring the rest back to red merges the runs again; ranges outside the text are clipped.
    text.addAttributes(TextAttributes{red, std::nullopt, std::nullopt}, 6, 100);
    EXPECT_EQ(text.runs().size(), 1);
    text.addAttributes(TextAttributes{blue, std::nullopt, std::nullopt}, 20, 3);
    EXPECT_EQ(text.runs().size(), 1);
}

TEST(AttributedString, RangesCountUtf16CodeUnits) {
    // U+1F600 takes two code units, so "b" sits at index 3.
    AttributedString text(QStringLiteral("a\U0001F600b"));
    EXPECT_EQ(text.length(), 4);
    text.addAttributes(TextAttributes{QColor(Qt::green), std::nullopt, std::nullopt}, 3, 1);
    EXPECT_FALSE(text.attributesAt(2).foregroundColor.has_value());
    EXPECT_EQ(text.attributesAt(3).foregroundColor, QColor(Qt::green));
    const AttributedString tail = text.substring(3, 1);
    EXPECT_EQ(tail.string(), QStringLiteral("b"));
    EXPECT_EQ(tail.attributesAt(0).foregroundColor, QColor(Qt::green));
}
