/*
 * Checks that the library reports the same version string as the build.
 */
#include <gtest/gtest.h>

#include "KelvraVersion.h"
#include "Zerade/ZeradeInfo.h"

TEST(ZeradeSmoke, LibraryLoadsAndReportsBuildVersion) {
    EXPECT_EQ(zerade::zeradeVersion(), KELVRA_VERSION_STRING);
}
