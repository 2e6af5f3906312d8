#include "platform/foundation/RunningApplications.h"

#include <gtest/gtest.h>
#include <unistd.h>

using platform::foundation::RunningApplications;

namespace {

TEST(RunningApplicationsTest, BundleOfAnExecutableIsItsOutermostAppFolder) {
    struct Case {
        const char* executable;
        const char* bundle;
    };
    for (const Case& c : {Case{"/Applications/Foo.app/Contents/MacOS/Foo", "/Applications/Foo.app"},
                          Case{"/A/Big.app/Contents/Helpers/In.app/Contents/MacOS/In", "/A/Big.app"},
                          Case{"/usr/bin/bash", ""}, Case{"/x/.app/bin", ""}}) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(RunningApplications::bundleOf(c.executable), c.bundle);
    }
}

TEST(RunningApplicationsTest, ListsOnlyTheUsersApplicationProcesses) {
    // The test program lies in no bundle and names no AppImage.
    for (const auto& application : RunningApplications::list()) EXPECT_NE(application.pid, ::getpid());
    EXPECT_FALSE(RunningApplications::open("/nonexistent/Foo.app"));
}

}  // namespace
