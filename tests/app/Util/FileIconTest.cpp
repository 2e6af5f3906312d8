/*
 * Tests how a theme icon name is turned into a decoded picture. SetUp writes a small icon theme
 * into a temporary folder, adds it to the front of Qt's theme search path and selects it. TearDown
 * restores the earlier path and theme name. Each icon size is filled with its own colour. A pixel
 * check can then tell which file was loaded, and whether one was scaled from another.
 */
#include "Util/FileIcon.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include <filesystem>
#include <fstream>

namespace {

// A theme holding "kelvra-fixture" at 16, 48 and 512 pixels, each size in a colour of its own, and
// "kelvra-fixture-small" at 16 only.
class FileIconTest : public ::testing::Test {
protected:
    // The index.theme lists three fixed-size folders, and Qt looks for the icon files only in
    // those folders.
    void SetUp() override {
        const auto theme = temp_.path() / "FixtureTheme";
        std::filesystem::create_directories(theme);
        std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=FixtureTheme\n"
                                                "Directories=16x16/mimetypes,48x48/mimetypes,512x512/mimetypes\n\n"
                                                "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n"
                                                "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n"
                                                "[512x512/mimetypes]\nSize=512\nType=Fixed\n";
        for (const int size : {16, 48, 512}) {
            const auto folder = theme / (std::to_string(size) + "x" + std::to_string(size)) / "mimetypes";
            std::filesystem::create_directories(folder);
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(colourOf(size));
            ASSERT_TRUE(image.save(QString::fromStdString((folder / "kelvra-fixture.png").string())));
            // The small icon exists at 16 only, so its larger requests have nothing bigger to fall
            // back on.
            if (size == 16) {
                ASSERT_TRUE(image.save(QString::fromStdString((folder / "kelvra-fixture-small.png").string())));
            }
        }
        // The process-wide theme settings are saved here so that TearDown can put them back for
        // the other tests.
        savedPaths_ = QIcon::themeSearchPaths();
        savedName_ = QIcon::themeName();
        // Putting the fixture folder first lets its theme be found ahead of any theme of the same
        // name on the host.
        QIcon::setThemeSearchPaths(QStringList{QString::fromStdString(temp_.path().string())} + savedPaths_);
        QIcon::setThemeName(QStringLiteral("FixtureTheme"));
    }
    void TearDown() override {
        QIcon::setThemeName(savedName_);
        QIcon::setThemeSearchPaths(savedPaths_);
    }
    // Maps each fixture size to its colour: 16 is red, 48 is green, and anything else is blue.
    static QColor colourOf(int size) { return size == 16 ? Qt::red : size == 48 ? Qt::green : Qt::blue; }

    testsupport::TempDir temp_;
    QStringList savedPaths_;
    QString savedName_;
};

}  // namespace

TEST_F(FileIconTest, ThemeIconsAreDecodedAtTheSmallestSizeNotBelowTheDrawnOne) {
    struct Case {
        const char* icon;
        int drawn;
        int decoded;
    };
    // A request of 16 gives 16 and a request of 49 gives 512, so the size chosen is the smallest
    // available one not below the size drawn.
    for (const auto& c : std::vector<Case>{{"kelvra-fixture", FileIcon::kRowIconSize, 48},
                                           {"kelvra-fixture", 16, 16},
                                           {"kelvra-fixture", 49, 512},
                                           // Nothing as large: the largest there is, not enlarged.
                                           {"kelvra-fixture-small", FileIcon::kRowIconSize, 16}}) {
        SCOPED_TRACE(std::string(c.icon) + " " + std::to_string(c.drawn));
        // With an empty second argument, the name is passed through unchanged.
        ASSERT_EQ(FileIcon::themeName(c.icon, {}), QString::fromLatin1(c.icon));
        const kit::Image image = FileIcon::resolve(c.icon, {}, c.drawn);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.decoded, c.decoded));
        // The picture is that size's own file, not another one scaled.
        const QImage pixels = image.pixmap(image.size()).toImage();
        // The centre pixel carries the colour of the expected size, which proves that file was
        // decoded and not a scaled copy of another.
        EXPECT_EQ(pixels.pixelColor(c.decoded / 2, c.decoded / 2), colourOf(c.decoded));
    }
}
