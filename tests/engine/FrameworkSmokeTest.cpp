/*
 * Checks that the linked library reports the version string the build defines.
 */
#include <gtest/gtest.h>

#include "KelvraVersion.h"
#include "engine/core/FrameworkInfo.h"

TEST(FrameworkSmoke, LibraryLoadsAndReportsBuildVersion) {
    EXPECT_EQ(kelvra::frameworkVersion(), KELVRA_VERSION_STRING);
}
