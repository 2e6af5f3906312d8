/*
 * Checks that the platform library loads and reports the build's version string.
 */
#include <gtest/gtest.h>

#include "KelvraVersion.h"
#include "platform/PlatformInfo.h"

TEST(PlatformSmoke, LibraryLoadsAndReportsBuildVersion) {
    EXPECT_EQ(platform::platformVersion(), KELVRA_VERSION_STRING);
}
