/*
 * Checks that the threadloom library links and reports the version string the build defines.
 */
#include <gtest/gtest.h>

#include "KelvraVersion.h"
#include "threading/ThreadloomInfo.h"

TEST(ThreadloomSmoke, LibraryLoadsAndReportsBuildVersion) {
    EXPECT_EQ(threadloom::threadloomVersion(), KELVRA_VERSION_STRING);
}
