/*
 * Tests the parser for strings-format localization tables, which reads key = "value"; entries into
 * a map. The parser skips both comment styles and decodes the escapes. It accepts a bare key, an
 * unquoted key, and UTF-16 input that starts with a byte order mark. On a syntax error it sets the
 * error text and stops, but keeps the entries read before that point. The last test parses every
 * table shipped in the source tree.
 */
#include "Util/LocalizationTable.h"

#include <gtest/gtest.h>

TEST(LocalizationTable, ParsesTheStringsSyntax) {
    // The block comment holds quotes and a semicolon that must not end anything. The \U00e9 and
    // octal \101 escapes decode to é and A. "Same"; on its own maps the key to itself.
    const QByteArray text = R"(/* A comment "with" quotes; */
"Confirm" = "Bestätigen";
// line comment = "x";
"Quote \"inside\"" = "Tab\there\nand \\ back \U00e9 \101";
UnquotedKey = "value";
"Same";
"Files' size smaller than ### will be automatically skipped." = "### sind zu klein.";
)";
    QString error;
    const auto entries = LocalizationTable::parse(text, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The comments add no entries, so the seven lines of text give five entries.
    EXPECT_EQ(entries.size(), 5);
    EXPECT_EQ(entries.value("Confirm"), QStringLiteral("Bestätigen"));
    EXPECT_EQ(entries.value("Quote \"inside\""), QStringLiteral("Tab\there\nand \\ back \u00e9 A"));
    EXPECT_EQ(entries.value("UnquotedKey"), QStringLiteral("value"));
    EXPECT_EQ(entries.value("Same"), QStringLiteral("Same"));
    EXPECT_EQ(entries.value("Files' size smaller than ### will be automatically skipped."), QStringLiteral("### sind zu klein."));
}

TEST(LocalizationTable, Utf16WithByteOrderMark) {
    const QString source = QStringLiteral("\"Cancel\" = \"キャンセル\";");
    // An FF FE mark is followed by QString's native UTF-16 code units, so this input is
    // little-endian UTF-16 on a little-endian host.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(source.utf16()), source.size() * 2);
    EXPECT_EQ(LocalizationTable::parse(bytes).value("Cancel"), QStringLiteral("キャンセル"));
}

TEST(LocalizationTable, MalformedEntriesStopTheParseAndKeepWhatCameBefore) {
    struct Case {
        QByteArray text;
        int entries;
    };
    // The faults are a missing semicolon, a missing =, an unterminated value, an unclosed comment,
    // and a line that starts with =. Each case gives a non-empty error and keeps every entry read
    // before the fault.
    for (const auto& c : std::vector<Case>{{"\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", 1},
                                           {"\"a\" = \"1\";\n\"b\" \"2\";", 1},
                                           {"\"a\" = \"1\";\n\"b\" = \"unterminated;", 1},
                                           {"\"a\" = \"1\"; /* open comment", 1},
                                           {"= \"x\";", 0}}) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        const auto entries = LocalizationTable::parse(c.text, &error);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(entries.size(), c.entries);
        if (c.entries) {
            EXPECT_EQ(entries.value("a"), QStringLiteral("1"));
        }
    }
}

#include "KelvraVersion.h"

#include <QFile>

// Every language the general preferences offer has a folder with a readable table.
TEST(LocalizationTable, ShippedTablesParse) {
    for (const char* code : {"en", "ja", "fr", "es", "de", "zh-Hant", "zh-Hans", "it", "ko", "nl", "pl", "ru", "pt-PT", "pt"}) {
        SCOPED_TRACE(code);
        // Reads the tables from the source tree, not from a built bundle, so the test needs
        // KELVRA_SOURCE_DIR at compile time.
        QFile file(QStringLiteral(KELVRA_SOURCE_DIR "/resources/bundle/%1.lproj/Localization.strings").arg(QLatin1String(code)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        const auto entries = LocalizationTable::parse(file.readAll(), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // The default "Confirm" makes a missing key fail the same way as an untranslated one.
        if (QLatin1String(code) != QLatin1String("en")) {
            EXPECT_NE(entries.value("Confirm", "Confirm"), QStringLiteral("Confirm"));
        }
    }
}
