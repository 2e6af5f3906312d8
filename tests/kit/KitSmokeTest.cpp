/*
 * Checks that the kit library links, reports the build's version string, and shows a widget.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "KelvraVersion.h"
#include "kit/KitInfo.h"

TEST(KitSmoke, LinksAndShowsAWidgetOffscreen) {
    EXPECT_EQ(kit::kitVersion(), QStringLiteral(KELVRA_VERSION_STRING));
    QWidget widget;
    widget.show();
    EXPECT_TRUE(widget.isVisible());
}
