/*
 * Builds the light and dark QPalettes from the style table shipped with the app, which SetUp
 * copies into the fixture's table path. The test checks that the window shade follows the mode and
 * that text stays readable against its background. It also checks that the highlight colour
 * matches the table's "MainTextHoverColor" record for each mode.
 */
#include "Util/ThemePalette.h"

#include "KelvraVersion.h"
#include "BundleFixture.h"
#include "Util/UIInfo.h"
#include "kit/TextField.h"

#include <filesystem>

class ThemePaletteTest : public BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        // Without this copy the table lookups would find no file and every record would be a
        // default.
        std::filesystem::copy_file(KELVRA_SOURCE_DIR "/resources/bundle/Kelvra VirezarUI.plist", tablePath());
    }
};

TEST_F(ThemePaletteTest, PalettesFollowTheTableAndKeepTextReadable) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QPalette palette = ThemePalette::paletteFor(dark);
        EXPECT_EQ(palette.color(QPalette::Window).lightness() < 128, dark);
        // Body text must reach a contrast ratio of at least 4.5 against its base, and highlighted
        // text at least 3.0 against the highlight.
        EXPECT_GE(kit::contrastRatio(palette.color(QPalette::Text), palette.color(QPalette::Base)), 4.5);
        EXPECT_GE(kit::contrastRatio(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)), 3.0);
        EXPECT_EQ(palette.color(QPalette::Highlight), UIInfo::defaults().record("MainTextHoverColor", dark).color());
    }
}
