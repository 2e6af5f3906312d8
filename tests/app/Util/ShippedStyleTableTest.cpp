#include "Util/UIInfo.h"

#include "KelvraVersion.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

// The table shipped in the bundle: every face it names must be installed (the install script brings
// the font package), and every colour-bearing entry has a dark twin.
TEST(ShippedStyleTable, FacesAreInstalledAndColoursHaveDarkTwins) {
    const auto root = platform::foundation::PropertyList::readFile(KELVRA_SOURCE_DIR "/resources/bundle/Kelvra VirezarUI.plist");
    ASSERT_TRUE(root);
    const auto table = UIInfo::parseTable(*root);
    ASSERT_TRUE(table);
    const auto& entries = *root->dictionary();
    for (const auto& [key, record] : *table) {
        SCOPED_TRACE(key.toStdString());
        const auto* entry = entries.at(key.toStdString()).dictionary();
        if (entry->count("name")) {
            EXPECT_TRUE(QFontDatabase::hasFamily(record.name));
            EXPECT_NE(record.font(), QFont()) << "face " << record.faceName().toStdString() << " is missing";
        }
        const bool hasColour = entry->count("red") || entry->count("colors");
        if (hasColour && !key.endsWith("Dark") && key != "WhiteColor") {
            EXPECT_EQ(table->count(key + "Dark"), 1u);
        }
    }
    EXPECT_GE(table->at("MainGradualColors").gradual.size(), 2u);
}
