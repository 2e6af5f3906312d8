/*
 * Pins the tray program's bundle identifier to one fixed string.
 */
#include <gtest/gtest.h>

#include "MenuInfo.h"

TEST(MenuSmoke, BundleIdentifierFollowsTheMainApplication) {
    EXPECT_EQ(menu::menuBundleIdentifier(), QStringLiteral("com.kelvra.KelvraZadirorMenu"));
}
